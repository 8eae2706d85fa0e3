#pragma once

// Serves the built-in pages under korvexa-app://korvexa.localhost/.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

namespace kx::host::gtk {

// Registers the built-in page scheme on `context` (once per context) and marks
// it secure and CORS-enabled. Every response carries the page security policy;
// the pages may connect to `app_origin`, the web application's origin, and to
// `public_origin`, the service's.
// `served` runs on the main thread with the path of each built-in page served.
void register_asset_scheme(WebKitWebContext* context, std::string app_origin,
                           std::string public_origin,
                           std::function<void(std::string_view path)> served);

}  // namespace kx::host::gtk
