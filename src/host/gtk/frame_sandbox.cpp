#include "host/gtk/frame_sandbox.h"

#include <string>
#include <string_view>

#include "host/gtk/user_script.h"
#include "resources/kFrameGuards.h"
#include "resources/kFrameSandbox.h"

namespace kx::host::gtk {
namespace {

// A world of its own: no page script reaches it, and it holds nothing else.
constexpr const char* kWorld = "korvexa-frames";

// Each in every frame, before the frame's own scripts.
constexpr auto kAllFrames = WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES;

// Where the guards' script takes its one argument.
constexpr std::string_view kStorageAccessArgument = "KX_REFUSE_STORAGE_ACCESS";

}  // namespace

void sandbox_foreign_frames(WebKitUserContentManager* content, bool refuse_storage_access) {
  add_user_script(content, resources::kFrameSandbox, kAllFrames, kWorld);

  // The history, which the sandbox leaves open, and storage access, which the
  // engine grants before it looks at a sandbox, are guarded in the frame's own
  // world: that is where they are called.
  std::string guards(resources::kFrameGuards);
  const auto at = guards.rfind(kStorageAccessArgument);
  if (at != std::string::npos) {
    guards.replace(at, kStorageAccessArgument.size(), refuse_storage_access ? "true" : "false");
  }
  add_user_script(content, guards, kAllFrames, nullptr);
}

}  // namespace kx::host::gtk
