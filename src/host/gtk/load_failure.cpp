#include "host/gtk/load_failure.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include "common/gobject_ptr.h"

namespace kx::host::gtk {
namespace {

// WebKit's policy error for a load its content blocker stopped; the public
// header names no constant for it.
constexpr int kContentBlockedError = 104;

// The server was not there: nothing came back that could be shown, and the
// same request may well succeed once the connection is back.
bool is_connection_error(const GError* error) {
  if (error->domain == G_RESOLVER_ERROR) {
    return error->code == G_RESOLVER_ERROR_NOT_FOUND ||
           error->code == G_RESOLVER_ERROR_TEMPORARY_FAILURE;
  }
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_TIMED_OUT:
      case G_IO_ERROR_HOST_NOT_FOUND:
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_CONNECTION_REFUSED:
      case G_IO_ERROR_CONNECTION_CLOSED:
      case G_IO_ERROR_NOT_CONNECTED:
      case G_IO_ERROR_PROXY_FAILED:
        return true;
      default:
        return false;
    }
  }
  return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT);
}

bool shows_nothing(const GError* error) {
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD) ||
      error->domain == WEBKIT_DOWNLOAD_ERROR) {
    return true;
  }
  // A response the shell refused, or turned into a download; a top-level
  // address the filter stopped. The page stays where it was.
  return g_error_matches(error, WEBKIT_POLICY_ERROR,
                         WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
         g_error_matches(error, WEBKIT_POLICY_ERROR, kContentBlockedError);
}

}  // namespace

std::optional<LoadFailure::Kind> load_failure_kind(const GError* error) {
  if (!error || shows_nothing(error)) return std::nullopt;
  if (is_connection_error(error)) return LoadFailure::Kind::Connection;
  if (error->domain == G_TLS_ERROR) return LoadFailure::Kind::Certificate;
  return LoadFailure::Kind::Other;
}

void load_instead(WebKitWebView* view, const std::string& address) {
  struct Load {
    GWeakPtr<WebKitWebView> view;
    std::string address;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) {
        auto* load = static_cast<Load*>(data);
        if (GObjectPtr<WebKitWebView> v = load->view.get())
          webkit_web_view_load_uri(v.get(), load->address.c_str());
        return G_SOURCE_REMOVE;
      },
      new Load{GWeakPtr<WebKitWebView>(view), address},
      [](gpointer data) { delete static_cast<Load*>(data); });
}

}  // namespace kx::host::gtk
