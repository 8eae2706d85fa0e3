#pragma once

// A top-level window holding one web view.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "host/host.h"

namespace kx::host::gtk {

struct WebWindow {
  GtkWindow* window = nullptr;    // owned by GTK's list of top-level windows
  WebKitWebView* view = nullptr;  // owned by the window
};

// Builds the window of `spec` (title, default and minimum inner size, the init
// script in every top-level document) without showing it or loading its URL.
WebWindow create_web_window(GtkApplication* app, WebKitWebContext* context,
                            WebKitSettings* settings, const WindowSpec& spec);

}  // namespace kx::host::gtk
