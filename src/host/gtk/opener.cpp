#include "host/gtk/opener.h"

#include <gio/gio.h>

namespace kx::host::gtk {

void open_uri_with_default_handler(const std::string& uri) {
  // GIO starts the handler from its desktop entry with the URI as one argv
  // element (no shell parses it). The asynchronous form also leaves a handler
  // that is started over D-Bus to answer in its own time.
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(result, &error)) g_clear_error(&error);
      },
      nullptr);
}

}  // namespace kx::host::gtk
