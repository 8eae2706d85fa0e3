#pragma once

// Answers a web view's permission requests and permission queries from the
// host's permission table (page_permissions.h).

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace kx::host::gtk {

// `own_origins`: origin texts of the application and the built-in pages.
// Main thread; for the main window's view and its pop-ups alike.
void decide_permission_requests(WebKitWebView* view, std::vector<std::string> own_origins);

// Whether the table refuses storage access to frames of another origin than
// the top document's, which then get that answer also where the engine would
// grant it without asking (a frame of the top's own site; frame_sandbox.h).
bool storage_access_refused_in_frames();

}  // namespace kx::host::gtk
