#include "host/gtk/opener.h"

#include <gio/gio.h>

namespace kx::host::gtk {

GObjectPtr<GAppLaunchContext> launch_context_for(const std::optional<std::string>& token) {
  // An environment value and a D-Bus string: text, and nothing that ends it early.
  if (!token || token->empty() || !g_utf8_validate(token->data(), gssize(token->size()), nullptr)) {
    return GObjectPtr<GAppLaunchContext>();
  }
  GObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
  g_app_launch_context_setenv(context.get(), "XDG_ACTIVATION_TOKEN", token->c_str());
  g_app_launch_context_setenv(context.get(), "DESKTOP_STARTUP_ID", token->c_str());
  return context;
}

void open_uri_with_default_handler(const std::string& uri,
                                   const std::optional<std::string>& token) {
  // GIO starts the handler from its desktop entry with the URI as one argv
  // element (no shell parses it). The asynchronous form also leaves a handler
  // that is started over D-Bus to answer in its own time.
  const GObjectPtr<GAppLaunchContext> context = launch_context_for(token);
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), context.get(), nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(result, &error)) g_clear_error(&error);
      },
      nullptr);
}

}  // namespace kx::host::gtk
