#pragma once

// Hands a URI to the desktop's default handler for its scheme through GIO.

#include <gio/gio.h>

#include <optional>
#include <string>

#include "common/gobject_ptr.h"

namespace kx::host::gtk {

// A launch context that hands `token` (the desktop's activation token for the
// user's action) to the program started with it, under both names launchers
// use, so that its window may take the focus; null without a token.
GObjectPtr<GAppLaunchContext> launch_context_for(const std::optional<std::string>& token);

// Starts the default handler with the URI as one argument, without a shell in
// between. Returns at once; the handler is not waited for and a failure to start
// it is ignored. Main thread: the outcome arrives on its loop.
void open_uri_with_default_handler(const std::string& uri,
                                   const std::optional<std::string>& token = std::nullopt);

}  // namespace kx::host::gtk
