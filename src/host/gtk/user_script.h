#pragma once

// Scripts the host places in its views' pages.

#include <webkit2/webkit2.h>

#include <string_view>

namespace kx::host::gtk {

// Adds `source` to `content`, run in `frames` before the page's own scripts:
// in the script world named `world`, which no page script reaches, or in the
// page's own world when `world` is null.
void add_user_script(WebKitUserContentManager* content, std::string_view source,
                     WebKitUserContentInjectedFrames frames, const char* world);

}  // namespace kx::host::gtk
