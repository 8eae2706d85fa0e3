#pragma once

// Moving a window from a drag region of its page: the window manager needs the
// pointer press that started it, which the page's event no longer carries.

#include "host/gtk/web_window.h"

namespace kx::host::gtk {

// Remembers the latest pointer press on the window's web view.
void track_button_presses(const WebWindow& w);

// Hands the window to the window manager to move with the pointer, from the
// latest press. Main thread.
void start_move_drag(const WebWindow& w);

}  // namespace kx::host::gtk
