#include "host/gtk/activation_token.h"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

#include <optional>

#include "common/single_instance.h"

namespace kx::host::gtk {

void adopt_activation_token() {
  const std::optional<std::string> token =
      activation_token(g_getenv("DESKTOP_STARTUP_ID"), g_getenv("XDG_ACTIVATION_TOKEN"));
  // A token is good for one activation: no child may present it again.
  g_unsetenv("XDG_ACTIVATION_TOKEN");
  if (token)
    g_setenv("DESKTOP_STARTUP_ID", token->c_str(), TRUE);
  else
    g_unsetenv("DESKTOP_STARTUP_ID");
}

void use_activation_token(GdkDisplay* display, const std::string& token) {
  if (!display || token.empty() || !g_utf8_validate(token.c_str(), -1, nullptr)) return;
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display))
    return gdk_wayland_display_set_startup_notification_id(display, token.c_str());
#endif
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(display))
    gdk_x11_display_set_startup_notification_id(display, token.c_str());
#endif
}

}  // namespace kx::host::gtk
