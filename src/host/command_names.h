#pragma once

// The names a page may call through the invoke function. The four host commands
// are the shell's own; the two drag-region commands are what the host's drag-region
// attribute sends when the user presses on, or double-clicks, a drag region.

#include <algorithm>
#include <array>
#include <string_view>

namespace kx::commands {

inline constexpr std::string_view kNotify = "desktop_notify";
inline constexpr std::string_view kPrint = "desktop_print";
inline constexpr std::string_view kSetBadge = "desktop_set_badge";
inline constexpr std::string_view kSetTitle = "desktop_set_title";

inline constexpr std::string_view kStartDragging = "window_start_dragging";
inline constexpr std::string_view kToggleMaximize = "window_toggle_maximize";

// The lists every other table of commands is checked against when it compiles
// (the access policy, the rate limits, the shell's argument types), so a
// command added here and forgotten there does not build.
inline constexpr std::array kHostCommands{kNotify, kPrint, kSetBadge, kSetTitle};
inline constexpr std::array kWindowCommands{kStartDragging, kToggleMaximize};

constexpr bool is_host_command(std::string_view name) {
  return std::ranges::find(kHostCommands, name) != kHostCommands.end();
}
constexpr bool is_window_command(std::string_view name) {
  return std::ranges::find(kWindowCommands, name) != kWindowCommands.end();
}

}  // namespace kx::commands
