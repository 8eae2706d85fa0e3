#pragma once

// Under a compositor that prevents focus stealing, a window may come forward
// only with a token the desktop gave out for it: the one the launcher was
// started with, one handed over by a later start, or the one a notification
// server sends with a tap. GTK 3 uses the token it holds as its startup id for
// the next present, on X11 and Wayland alike.

#include <gtk/gtk.h>

#include <string>

namespace kx::host::gtk {

// Before the display is opened: moves a token this process was started with
// under XDG_ACTIVATION_TOKEN alone to DESKTOP_STARTUP_ID, the name GTK 3 reads (for
// the first window, and for the start handed over when a shell runs
// already), and takes it out of the environment the browser and other
// programs started later would inherit.
void adopt_activation_token();

// Hands `token` to `display` for the next window brought forward.
void use_activation_token(GdkDisplay* display, const std::string& token);

}  // namespace kx::host::gtk
