#include "common/package_kind.h"

#include <array>
#include <cstddef>
#include <string>

namespace kx::build {
namespace {

// The packaging step writes the kind into its copy of the shell: it replaces
// this section, byte for byte, with the kind's name padded with zero bytes
// (packaging/linux/set-package-kind). The shell in the build tree keeps
// "unknown". The bytes are read through volatile accesses, so the
// compiler cannot fold the text it sees here into the code that reads it.
[[gnu::used,
  gnu::section(".korvexa_package_kind")]] const volatile char kMarker[kPackageKindMarkerSize] =
    "unknown";

std::string read_marker() {
  std::array<char, kPackageKindMarkerSize> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = kMarker[i];
  return std::string(package_kind_from_marker(std::string_view(bytes.data(), bytes.size())));
}

}  // namespace

std::string_view package_kind_from_marker(std::string_view marker) {
  // Only a known name followed by nothing but padding counts: a marker that was
  // never written, written short or overwritten with something else is no
  // packaged kind, and such a build must not try to update itself.
  static constexpr std::string_view kKinds[] = {"bundle", "deb", "nsis", "msi"};
  if (marker.size() != kPackageKindMarkerSize) return "unknown";
  const auto end = marker.find('\0');
  if (end == std::string_view::npos) return "unknown";
  if (marker.find_first_not_of('\0', end) != std::string_view::npos) return "unknown";
  for (auto kind : kKinds) {
    if (marker.substr(0, end) == kind) return kind;
  }
  return "unknown";
}

std::string_view package_kind() {
  static const std::string kind = read_marker();
  return kind;
}

bool package_kind_updates_itself(std::string_view kind) {
  return kind == "bundle" || kind == "nsis" || kind == "msi";
}

}  // namespace kx::build
