#include "host/rules/page_permissions.h"

#include <gtest/gtest.h>

namespace kx::host {
namespace {

using K = PermissionKind;

TEST(PagePermissions, EveryRequestIsRefusedToEveryOrigin) {
  // A grant for the application's pages would reach a frame of another site
  // inside them too (the engine does not say which frame asked), so neither
  // column grants anything; a kind the table does not know is refused.
  for (K kind : {K::Geolocation, K::Notification, K::Camera, K::Microphone, K::DisplayCapture,
                 K::DeviceInfo, K::PointerLock, K::ClipboardRead, K::StorageAccess,
                 K::MediaKeySystem, K::MediaPlugins, K::Unknown, static_cast<K>(1000)}) {
    for (PermissionAsker asker : {PermissionAsker::OwnOrigin, PermissionAsker::OtherOrigin}) {
      EXPECT_EQ(decide_permission(kind, asker), PermissionDecision::Refuse)
          << static_cast<int>(kind) << " " << static_cast<int>(asker);
    }
  }
}

TEST(PagePermissions, PermissionsApiNames) {
  const struct {
    const char* name;
    K kind;
  } cases[] = {
      {"geolocation", K::Geolocation},
      {"notifications", K::Notification},
      {"push", K::Notification},
      {"camera", K::Camera},
      {"microphone", K::Microphone},
      {"display-capture", K::DisplayCapture},
      {"pointer-lock", K::PointerLock},
      {"clipboard-read", K::ClipboardRead},
      {"storage-access", K::StorageAccess},
      {"top-level-storage-access", K::StorageAccess},
      // Names are compared exactly; others keep the engine's own answer.
      {"Geolocation", K::Unknown},
      {"clipboard-write", K::Unknown},
      {"", K::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(permission_kind_of(c.name), c.kind) << c.name;
}

}  // namespace
}  // namespace kx::host
