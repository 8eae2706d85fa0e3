#pragma once

// A page in full screen (the Fullscreen API: a chart, a document preview)
// fills the window with one of its elements, and WebKit makes the window full
// screen for it. That state is the page's, not the window's: it is not
// remembered, and a window is not closed under it.

#include <webkit2/webkit2.h>

#include <functional>

namespace kx::host::gtk {

// How long a quit waits for a page to leave full screen. A page that has not
// left by then (its scripts busy) is not waited for any longer.
inline constexpr unsigned kLeaveFullScreenMs = 3000;

// Calls `changed` with true when the page in `view` enters full screen and
// with false when it leaves; WebKit still makes the window full screen.
void watch_page_full_screen(WebKitWebView* view, std::function<void(bool on)> changed);

// Asks the page in `view` to leave full screen, as Escape does. Runs in the
// shell's own script world, where page scripts cannot replace what it calls.
void leave_page_full_screen(WebKitWebView* view);

}  // namespace kx::host::gtk
