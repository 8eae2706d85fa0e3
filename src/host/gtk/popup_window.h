#pragma once

// The window a pop-up shows in: a toplevel of its own, made when WebKit says the
// view is ready, titled after its page, and closed when its page's process ends.

#include <webkit2/webkit2.h>

#include <string>

namespace kx::host::gtk {

// For a view from WebKit's "create" signal: shows it in a window of its own once
// it is ready to show, titled `title` until its page has a title.
void open_in_popup_window(WebKitWebView* popup, std::string title);

}  // namespace kx::host::gtk
