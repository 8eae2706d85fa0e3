#pragma once

// The end of the desktop session: when the display's connection goes away (the
// X server or the Wayland compositor ends) the shell ends like on any other
// way out of the session, with status 0 and after its exit work, instead of
// GDK's abort with status 1.

#include <gtk/gtk.h>

#include <functional>

namespace kx::host::gtk {

// From now on, losing the connection of `display` runs `*exit_work` (which
// must not touch the display) and ends the process with status 0. `exit_work`
// must live as long as the process. Does nothing for a display other than X11
// and Wayland.
void end_cleanly_on_display_loss(GdkDisplay* display, const std::function<void()>* exit_work);

}  // namespace kx::host::gtk
