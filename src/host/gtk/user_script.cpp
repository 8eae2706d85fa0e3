/*
 * Wraps source text into a WebKit user script, injected at document start, and adds it to a
 * content manager.
 */
#include "host/gtk/user_script.h"

#include <string>

namespace kx::host::gtk {

void add_user_script(WebKitUserContentManager* content, std::string_view source,
                     WebKitUserContentInjectedFrames frames, const char* world) {
  // Copied because webkit_user_script_new needs a NUL-terminated string, which a string_view need
  // not be.
  const std::string text(source);
  constexpr auto at = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(text.c_str(), frames, at, world, nullptr, nullptr)
            : webkit_user_script_new(text.c_str(), frames, at, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace kx::host::gtk
