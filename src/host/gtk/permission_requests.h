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

// Frames of another origin than the top document's get the table's answer to
// storage access also where the engine would grant it without asking (a frame
// of the top's own site). For the views that use `content`.
void decide_storage_access_in_frames(WebKitUserContentManager* content);

}  // namespace kx::host::gtk
