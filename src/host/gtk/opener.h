#pragma once

// Hands a URI to the desktop's default handler for its scheme through GIO.

#include <string>

namespace kx::host::gtk {

// Starts the default handler with the URI as one argument, without a shell in
// between. Returns at once; the handler is not waited for and a failure to start
// it is ignored. Main thread: the outcome arrives on its loop.
void open_uri_with_default_handler(const std::string& uri);

}  // namespace kx::host::gtk
