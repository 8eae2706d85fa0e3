#pragma once

// Frames of another origin than the top document's are sandboxed so that they
// move the top document only on the user's click, in every way the engine
// knows of (resources/frame_sandbox.js says why and how), go through the
// session history they share with it only on a click, and, where
// `refuse_storage_access`, get no storage access (resources/frame_guards.js).

#include <webkit2/webkit2.h>

namespace kx::host::gtk {

// Puts both scripts into every frame of the views that use `content`.
void sandbox_foreign_frames(WebKitUserContentManager* content, bool refuse_storage_access);

}  // namespace kx::host::gtk
