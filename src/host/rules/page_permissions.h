#pragma once

// What a page gets when it asks the engine for a permission: location, the
// web notification API, camera, microphone and screen, device names, pointer
// lock, reading the clipboard, its cookies inside another site's page (storage
// access), protected media, media plug-ins.
//
// The engine asks the program, and where nobody answers it decides for itself:
// it lets every page lock the pointer and gives every frame storage access on a
// click. The application needs none of these (it notifies through the host's
// own commands), and the engine rarely says which frame asked, so the decision
// is one table, read for every request and for every page that asks what it
// would get: by the kind of request and by whether the asking document is the
// application's or another origin's. A kind the table does not name is refused.

#include <string_view>

namespace kx::host {

enum class PermissionKind {
  Geolocation,
  Notification,
  Camera,
  Microphone,
  DisplayCapture,
  DeviceInfo,
  PointerLock,
  ClipboardRead,
  StorageAccess,
  MediaKeySystem,
  MediaPlugins,
  Unknown,
};

// Who asks: a document of the application's origin (or a built-in page), or of
// any other.
enum class PermissionAsker { OwnOrigin, OtherOrigin };

enum class PermissionDecision { Grant, Refuse };

PermissionDecision decide_permission(PermissionKind kind, PermissionAsker asker);

// The kind a permission name of the web's Permissions API stands for
// ("geolocation", "notifications", "camera", "storage-access", ...); Unknown
// for any other.
PermissionKind permission_kind_of(std::string_view name);

}  // namespace kx::host
