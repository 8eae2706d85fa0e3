#include "host/rules/gl_driver.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kx::host {
namespace {

TEST(GlDriver, CompositingGoesOffOnlyWhereNothingButTheCpuDraws) {
  struct Case {
    const char* what;
    std::vector<std::string> dri_files;
    std::optional<std::string> driver;  // what the GL library names
    bool off;
  };
  const Case cases[] = {
      // Virtual machines, containers and virtual displays: Mesa's rasterisers.
      {"no /dev/dri, llvmpipe", {}, "llvmpipe", true},
      {"no /dev/dri, softpipe", {}, "softpipe", true},
      {"no /dev/dri, Mesa's swrast", {}, "swrast", true},
      {"a display device only, kms_swrast", {"card0", "by-path"}, "kms_swrast", true},
      {"a control node is not a render node", {"controlD64"}, "llvmpipe", true},
      // A device the engine can draw with keeps its policy, whatever EGL says.
      {"a render node", {"card0", "renderD128"}, "llvmpipe", false},
      {"a second render node", {"renderD129"}, std::nullopt, false},
      // Cards and virtual cards draw in hardware.
      {"iris", {}, "iris", false},
      {"radeonsi", {"card1"}, "radeonsi", false},
      {"virtio_gpu", {}, "virtio_gpu", false},
      {"zink", {}, "zink", false},
      // A library that does not name its driver, or a name only like Mesa's.
      {"no driver name", {}, std::nullopt, false},
      {"an empty name", {}, "", false},
      {"SWRAST", {}, "SWRAST", false},
      {"swrast2", {}, "swrast2", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(draws_only_in_software(c.dri_files, [&] { return c.driver; }), c.off) << c.what;
  }
}

TEST(GlDriver, TheDriverIsNotAskedWhenARenderNodeIsThere) {
  // Asking sets up an EGL display of its own: never for nothing.
  int asked = 0;
  const auto driver = [&]() -> std::optional<std::string> {
    ++asked;
    return "llvmpipe";
  };
  EXPECT_FALSE(draws_only_in_software(std::vector<std::string>{"card0", "renderD128"}, driver));
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(draws_only_in_software(std::vector<std::string>{"card0"}, driver));
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace kx::host
