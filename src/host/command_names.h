#pragma once

// The names a page may call through the invoke function. The four host commands
// are the shell's own; the two drag-region commands are what the host's drag-region
// attribute sends when the user presses on, or double-clicks, a drag region.

#include <string_view>

namespace kx::commands {

inline constexpr std::string_view kNotify = "desktop_notify";
inline constexpr std::string_view kPrint = "desktop_print";
inline constexpr std::string_view kSetBadge = "desktop_set_badge";
inline constexpr std::string_view kSetTitle = "desktop_set_title";

inline constexpr std::string_view kStartDragging = "window_start_dragging";
inline constexpr std::string_view kToggleMaximize = "window_toggle_maximize";

}  // namespace kx::commands
