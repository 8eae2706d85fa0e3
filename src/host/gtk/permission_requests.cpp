#include "host/gtk/permission_requests.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/rules/page_permissions.h"
#include "url/url.h"

namespace kx::host::gtk {
namespace {

constexpr const char* kOriginsKey = "kx-permission-origins";

using Kinds = std::vector<PermissionKind>;

// What a request asks for; none for a type this engine did not have when the
// table was written (refused).
Kinds kinds_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return {PermissionKind::Geolocation};
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return {PermissionKind::Notification};
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    Kinds kinds;
    if (webkit_user_media_permission_is_for_display_device(media)) {
      kinds.push_back(PermissionKind::DisplayCapture);
    }
    if (webkit_user_media_permission_is_for_video_device(media)) {
      kinds.push_back(PermissionKind::Camera);
    }
    if (webkit_user_media_permission_is_for_audio_device(media)) {
      kinds.push_back(PermissionKind::Microphone);
    }
    return kinds.empty() ? Kinds{PermissionKind::Unknown} : kinds;
  }
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return {PermissionKind::DeviceInfo};
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return {PermissionKind::PointerLock};
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return {PermissionKind::ClipboardRead};
  if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) {
    return {PermissionKind::StorageAccess};
  }
  if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) {
    return {PermissionKind::MediaKeySystem};
  }
  if (WEBKIT_IS_INSTALL_MISSING_MEDIA_PLUGINS_PERMISSION_REQUEST(request)) {
    return {PermissionKind::MediaPlugins};
  }
  return {PermissionKind::Unknown};
}

const std::vector<std::string>& own_origins_of(WebKitWebView* view) {
  return *static_cast<const std::vector<std::string>*>(
      g_object_get_data(G_OBJECT(view), kOriginsKey));
}

// The engine names the asking frame for none of these but storage access, and
// that one is asked for by a frame of another site by its nature. The rest are
// put down to the top document: a grant for the application's pages would
// reach the frames inside them too, which is why the table grants nothing that
// a frame of another site must not have.
PermissionAsker asker_of(WebKitWebView* view, const Kinds& kinds) {
  if (std::find(kinds.begin(), kinds.end(), PermissionKind::StorageAccess) != kinds.end()) {
    return PermissionAsker::OtherOrigin;
  }
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri) return PermissionAsker::OtherOrigin;
  const auto parsed = url::parse(uri);
  if (!parsed) return PermissionAsker::OtherOrigin;
  const url::Origin origin = url::origin_of(*parsed);
  if (origin.is_opaque()) return PermissionAsker::OtherOrigin;
  const std::string text = origin.serialize();
  const auto& own = own_origins_of(view);
  return std::find(own.begin(), own.end(), text) != own.end() ? PermissionAsker::OwnOrigin
                                                              : PermissionAsker::OtherOrigin;
}

bool granted(const Kinds& kinds, PermissionAsker asker) {
  return std::all_of(kinds.begin(), kinds.end(), [&](PermissionKind kind) {
    return decide_permission(kind, asker) == PermissionDecision::Grant;
  });
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  const Kinds kinds = kinds_of(request);
  if (granted(kinds, asker_of(view, kinds))) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

// Asked through the Permissions API: the table's answer, so that a page sees
// what a request would get. Names the table does not know keep the engine's.
gboolean on_query_permission_state(WebKitWebView* view, WebKitPermissionStateQuery* query,
                                   gpointer) {
  const char* name = webkit_permission_state_query_get_name(query);
  const PermissionKind kind = permission_kind_of(name ? name : "");
  if (kind == PermissionKind::Unknown) return FALSE;
  const Kinds kinds{kind};
  webkit_permission_state_query_finish(query, granted(kinds, asker_of(view, kinds))
                                                  ? WEBKIT_PERMISSION_STATE_GRANTED
                                                  : WEBKIT_PERMISSION_STATE_DENIED);
  return TRUE;
}

}  // namespace

void decide_permission_requests(WebKitWebView* view, std::vector<std::string> own_origins) {
  g_object_set_data_full(G_OBJECT(view), kOriginsKey,
                         new std::vector<std::string>(std::move(own_origins)),
                         [](gpointer p) { delete static_cast<std::vector<std::string>*>(p); });
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  g_signal_connect(view, "query-permission-state", G_CALLBACK(on_query_permission_state), nullptr);
}

bool storage_access_refused_in_frames() {
  return decide_permission(PermissionKind::StorageAccess, PermissionAsker::OtherOrigin) !=
         PermissionDecision::Grant;
}

}  // namespace kx::host::gtk
