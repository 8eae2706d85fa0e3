#include <gtest/gtest.h>

#include "common/single_instance.h"

namespace kx {
namespace {

// Read as (the startup id, the Wayland token): the key GTK 3 reads.
TEST(ActivationToken, PicksTheTokenTheReceiverCanUse) {
  struct Case {
    const char* preferred;
    const char* other;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      // X11 launchers set only the startup id.
      {"x11_TIME123", nullptr, "x11_TIME123"},
      // A launcher with a newer GLib, or another compositor's, sets only the
      // Wayland name: without it the window may not take the focus.
      {nullptr, "wl-token", "wl-token"},
      // Both set: each key keeps its own variable's value.
      {"x11_TIME123", "wl-token", "x11_TIME123"},
      // Empty or broken values are no token: the other one counts.
      {"", "wl-token", "wl-token"},
      {"\xff\xfe", "wl-token", "wl-token"},
      {nullptr, "\xc3", std::nullopt},
      {"", "", std::nullopt},
      {nullptr, nullptr, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(activation_token(c.preferred, c.other), c.expected)
        << (c.preferred ? c.preferred : "(null)") << " / " << (c.other ? c.other : "(null)");
}

}  // namespace
}  // namespace kx
