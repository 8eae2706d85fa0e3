#include "host/gtk/frame_sandbox.h"

#include <string>
#include <string_view>

namespace kx::resources {
extern const std::string_view kFrameSandbox;
extern const std::string_view kFrameHistory;
}  // namespace kx::resources

namespace kx::host::gtk {
namespace {

// A world of its own: no page script reaches it, and it holds nothing else.
constexpr const char* kWorld = "korvexa-frames";

}  // namespace

void sandbox_foreign_frames(WebKitUserContentManager* content) {
  const std::string source(resources::kFrameSandbox);
  WebKitUserScript* script = webkit_user_script_new_for_world(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  // The history, which the sandbox leaves open, is guarded in the frame's own
  // world: that is where it is called.
  const std::string history(resources::kFrameHistory);
  script = webkit_user_script_new(history.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace kx::host::gtk
