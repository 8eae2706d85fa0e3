#include "common/package_kind.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kx::build::kPackageKindMarkerSize;
using kx::build::package_kind_from_marker;

// A marker as packaging writes it: the text, then zero bytes to the full size.
std::string marker(std::string text) {
  text.resize(kPackageKindMarkerSize, '\0');
  return text;
}

TEST(PackageKindMarker, NamesAKnownKindOnlyWhenWrittenExactly) {
  struct Case {
    std::string bytes;
    std::string_view kind;
  } cases[] = {
      {marker("bundle"), "bundle"},
      {marker("deb"), "deb"},
      {marker("nsis"), "nsis"},
      {marker("msi"), "msi"},
      // What the build tree's executable carries.
      {marker("unknown"), "unknown"},
      {marker(""), "unknown"},
      {marker("Bundle"), "unknown"},
      {marker("bundlex"), "unknown"},
      {marker("bun"), "unknown"},
      {marker(std::string("bundle\0deb", 10)), "unknown"},
      {marker(std::string("bundle\0x", 8)), "unknown"},
      // Never terminated, short or long: not written by packaging.
      {std::string(kPackageKindMarkerSize, 'b'), "unknown"},
      {std::string("bundle\0", 7), "unknown"},
      {marker("bundle") + std::string(1, '\0'), "unknown"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(package_kind_from_marker(c.bytes), c.kind) << c.bytes;
  }
}

TEST(PackageKindMarker, TheBuildTreeIsADeveloperBuild) {
  // This test program's marker is the one no packaging step has touched.
  EXPECT_EQ(kx::build::package_kind(), "unknown");
  EXPECT_FALSE(kx::build::package_kind_updates_itself(kx::build::package_kind()));
}

}  // namespace
