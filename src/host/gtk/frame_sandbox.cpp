#include "host/gtk/frame_sandbox.h"

#include <string>
#include <string_view>

#include "resources/kFrameGuards.h"
#include "resources/kFrameSandbox.h"

namespace kx::host::gtk {
namespace {

// A world of its own: no page script reaches it, and it holds nothing else.
constexpr const char* kWorld = "korvexa-frames";

// Where the guards' script takes its one argument.
constexpr std::string_view kStorageAccessArgument = "KX_REFUSE_STORAGE_ACCESS";

// In every frame before its own scripts; `world` null: the page's own world.
void add_script(WebKitUserContentManager* content, const std::string& source, const char* world) {
  constexpr auto frames = WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES;
  constexpr auto at = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source.c_str(), frames, at, world, nullptr, nullptr)
            : webkit_user_script_new(source.c_str(), frames, at, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

void sandbox_foreign_frames(WebKitUserContentManager* content, bool refuse_storage_access) {
  add_script(content, std::string(resources::kFrameSandbox), kWorld);

  // The history, which the sandbox leaves open, and storage access, which the
  // engine grants before it looks at a sandbox, are guarded in the frame's own
  // world: that is where they are called.
  std::string guards(resources::kFrameGuards);
  const auto at = guards.rfind(kStorageAccessArgument);
  if (at != std::string::npos) {
    guards.replace(at, kStorageAccessArgument.size(), refuse_storage_access ? "true" : "false");
  }
  add_script(content, guards, nullptr);
}

}  // namespace kx::host::gtk
