#pragma once

// Under a compositor that prevents focus stealing, a window may come forward
// only with a token the desktop gave out for it: the one the launcher was
// started with, one handed over by a later start, or the one a notification
// server sends with a tap. GTK 3 uses the token it holds as its startup id for
// the next present, on X11 and Wayland alike.

#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace kx::host::gtk {

// Before the display is opened: moves a token this process was started with
// under XDG_ACTIVATION_TOKEN alone to DESKTOP_STARTUP_ID, the name GTK 3 reads (for
// the first window, and for the start handed over when a shell runs
// already), and takes it out of the environment the browser and other
// programs started later would inherit. Returns the token.
std::optional<std::string> adopt_activation_token();

// Hands `token` to `display` for the next window brought forward.
void use_activation_token(GdkDisplay* display, const std::string& token);

// Ends the launch the desktop shows as busy (on X11 GTK does so itself when
// the first window maps). Under Wayland GTK 3 hands the launcher's token to
// the compositor only when a window is focused, and showing a window for the
// first time focuses nothing: the launch would run on until the compositor
// gives up on it, and the window would come up without the focus the launcher
// meant it to have. So `window` is presented once more with `token` as soon
// as it is mapped. Main thread; nothing under X11.
void complete_launch(GtkWindow* window, const std::string& token);

}  // namespace kx::host::gtk
