#pragma once

// A top-level window holding one web view.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

#include "host/host.h"
#include "host/rules/window_state.h"

namespace kx::host::gtk {

struct WebWindow {
  GtkWindow* window = nullptr;    // owned by GTK's list of top-level windows
  WebKitWebView* view = nullptr;  // owned by the window
};

// Builds the window of `spec` (title, default and minimum inner size, the init
// script in every top-level document, the background colour) without showing
// it or loading its URL.
WebWindow create_web_window(GtkApplication* app, WebKitWebContext* context,
                            WebKitSettings* settings, const WindowSetup& spec);

// Calls `done` with the frame the window manager will put around `window`, a
// window not yet shown, once the window manager has said (X11's
// _NET_REQUEST_FRAME_EXTENTS); at once with no frame where nobody can say
// (no window manager, one that does not offer it), and with the title bar GTK
// draws itself under Wayland. Never waits on the main loop; `done` is dropped if the window is
// destroyed first.
void measure_frame(GtkWindow* window, std::function<void(const FrameExtents&)> done);

}  // namespace kx::host::gtk
