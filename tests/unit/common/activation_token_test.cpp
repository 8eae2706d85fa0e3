#include <gtest/gtest.h>

#include "common/single_instance.h"

namespace kx {
namespace {

TEST(ActivationToken, PicksTheTokenTheRunningShellCanUse) {
  struct Case {
    const char* xdg;
    const char* startup_id;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      // A launcher on Wayland with a newer GLib, or another compositor's,
      // sets only the Wayland name.
      {"wl-token", nullptr, "wl-token"},
      // X11 launchers set only the startup id.
      {nullptr, "x11_TIME123", "x11_TIME123"},
      // Both set: the Wayland token is the one a compositor checks.
      {"wl-token", "x11_TIME123", "wl-token"},
      // Empty or broken values are no token: the next one counts.
      {"", "x11_TIME123", "x11_TIME123"},
      {"\xff\xfe", "x11_TIME123", "x11_TIME123"},
      {nullptr, "\xc3", std::nullopt},
      {"", "", std::nullopt},
      {nullptr, nullptr, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(activation_token(c.xdg, c.startup_id), c.expected)
        << (c.xdg ? c.xdg : "(null)") << " / " << (c.startup_id ? c.startup_id : "(null)");
}

}  // namespace
}  // namespace kx
