#include "host/gtk/opener.h"

#include <gio/gio.h>

namespace kx::host::gtk {

void open_uri_with_default_handler(const std::string& uri) {
  // GIO starts the handler from its desktop entry with the URI as one argv
  // element (no shell parses it) and does not wait for the program.
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) g_clear_error(&error);
}

}  // namespace kx::host::gtk
