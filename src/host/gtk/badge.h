#pragma once

// The window's icon, and a badge over it: what X11 taskbars show comes from
// the window's icon (_NET_WM_ICON), and docks that follow the launcher-entry
// convention read a count from the session bus.

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx::host::gtk {

// Gives `window` the icon decoded from `png` and remembers it as the ground
// that badges are drawn on. An empty or undecodable image leaves the window as
// it is.
void set_window_icon(GtkWindow* window, std::string_view png);

// Draws `badge_png` over the bottom-right corner of the window's icon, or
// restores the plain icon for a count of 0, and announces the count for
// `app_id`'s desktop entry on `bus` (none: not announced). Main thread; never
// waits.
void show_badge(GtkWindow* window, std::uint32_t count, std::string_view badge_png,
                GDBusConnection* bus, const std::string& app_id);

// Announces the progress (0 to 1) of what runs for `app_id`'s desktop entry on
// `bus` (none: not announced), or that nothing runs. Never waits.
void announce_progress(GDBusConnection* bus, const std::string& app_id,
                       std::optional<double> progress);

}  // namespace kx::host::gtk
