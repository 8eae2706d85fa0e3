#pragma once

// The WebKit web context every window of the application shares.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "common/gobject_ptr.h"
#include "host/application.h"

namespace kx::host::gtk {

// The application's own folder under a user folder (data, cache).
std::string user_dir(const char* base, const std::string& app_id);

// Website data (lasting cookies too, cookie_store.h) and cache in the
// application's own folders, the built-in pages' scheme (`served` hears of each
// page it serves), and downloads saved the host's way (downloads.h); the
// application's host name is looked up ahead of the first load. Main thread;
// once, after the display is open.
GObjectPtr<WebKitWebContext> new_web_context(const AppSetup& spec,
                                             std::function<void(std::string_view path)> served);

// Spelling help in Dutch and the user's languages for every view of the
// context, switched on when the user first focuses or edits a field that the
// engine checks, in `view` or a pop-up it opens.
void check_spelling_when_editing(WebKitWebView* view);

}  // namespace kx::host::gtk
