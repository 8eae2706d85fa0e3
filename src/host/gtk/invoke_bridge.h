#pragma once

// The invoke channel of a window's web view: the page-side invoke function and
// its relay in top-level documents, and the host's handler for their calls.

#include <webkit2/webkit2.h>

#include <functional>

#include "host/host.h"
#include "host/rules/invoke_message.h"

namespace kx::host::gtk {

// The shell's own script world: page scripts cannot reach what runs there.
inline constexpr const char* kShellWorld = "korvexa-bridge";

// Called on the main thread for each well-formed call; the reply may come
// later, from any thread, and must come once. `from_window` is true only for a
// call made by the top-level document of the window's own view; pop-ups the
// view opened share its channel, and their calls come with false.
using InvokeHandler = std::function<void(const InvokeMessage&, bool from_window, CommandReply)>;

// Adds the channel to the user content manager of `view`, the web view of one
// window. `dispatch` carries a reply made on another thread to the main thread.
void install_invoke_bridge(WebKitWebView* view, InvokeHandler on_invoke,
                           std::function<void(std::function<void()>)> dispatch);

}  // namespace kx::host::gtk
