/*
 * Answers a page's permission requests from a fixed table. decide_permission finds the kind's row
 * by linear search and picks a column by who asks. permission_kind_of maps a Permissions API name
 * to a kind the same way, so a caller turns a name into a kind first and then decides. Every row
 * refuses in both columns, and a kind without a row, Unknown included, is refused too.
 */
#include "host/rules/page_permissions.h"

#include <algorithm>
#include <array>

namespace kx::host {
namespace {

// find_if stops at the first row, so a kind listed twice is decided by its first row alone.
struct Row {
  PermissionKind kind;
  PermissionDecision own_origin;
  PermissionDecision other_origin;
};

constexpr auto R = PermissionDecision::Refuse;

// Nothing the application does needs any of them; a grant here is a decision
// for the application's own pages, never for a frame of another site.
constexpr std::array kTable{
    Row{PermissionKind::Geolocation, R, R},    Row{PermissionKind::Notification, R, R},
    Row{PermissionKind::Camera, R, R},         Row{PermissionKind::Microphone, R, R},
    Row{PermissionKind::DisplayCapture, R, R}, Row{PermissionKind::DeviceInfo, R, R},
    Row{PermissionKind::PointerLock, R, R},    Row{PermissionKind::ClipboardRead, R, R},
    Row{PermissionKind::StorageAccess, R, R},  Row{PermissionKind::MediaKeySystem, R, R},
    Row{PermissionKind::MediaPlugins, R, R},
};

struct Name {
  std::string_view name;
  PermissionKind kind;
};

// Two names can share a kind ("push" and "notifications"). DeviceInfo, MediaKeySystem and
// MediaPlugins have no name, so permission_kind_of never returns them.
constexpr std::array kNames{
    Name{"geolocation", PermissionKind::Geolocation},
    Name{"notifications", PermissionKind::Notification},
    Name{"push", PermissionKind::Notification},
    Name{"camera", PermissionKind::Camera},
    Name{"microphone", PermissionKind::Microphone},
    Name{"display-capture", PermissionKind::DisplayCapture},
    Name{"pointer-lock", PermissionKind::PointerLock},
    Name{"clipboard-read", PermissionKind::ClipboardRead},
    Name{"storage-access", PermissionKind::StorageAccess},
    Name{"top-level-storage-access", PermissionKind::StorageAccess},
};

}  // namespace

PermissionDecision decide_permission(PermissionKind kind, PermissionAsker asker) {
  const auto row =
      std::find_if(kTable.begin(), kTable.end(), [&](const Row& r) { return r.kind == kind; });
  // Unknown has no row and ends here, as does any kind added to the enum but not to kTable.
  if (row == kTable.end()) return PermissionDecision::Refuse;
  return asker == PermissionAsker::OwnOrigin ? row->own_origin : row->other_origin;
}

PermissionKind permission_kind_of(std::string_view name) {
  const auto it =
      std::find_if(kNames.begin(), kNames.end(), [&](const Name& n) { return n.name == name; });
  // The comparison is exact and case-sensitive: "Camera" gives Unknown.
  return it == kNames.end() ? PermissionKind::Unknown : it->kind;
}

}  // namespace kx::host
