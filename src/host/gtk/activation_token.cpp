/*
 * Moves the launch token between the environment variables GTK 3 reads and hands it on.
 * adopt_activation_token runs once, before the display opens. use_activation_token gives a token
 * to whichever backend the display uses. complete_launch, under Wayland only, adds one more
 * present after the first map so the token reaches the compositor.
 */
#include "host/gtk/activation_token.h"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

#include <optional>

#include "common/single_instance.h"

namespace kx::host::gtk {

std::optional<std::string> adopt_activation_token() {
  std::optional<std::string> token =
      activation_token(g_getenv("DESKTOP_STARTUP_ID"), g_getenv("XDG_ACTIVATION_TOKEN"));
  // A token is good for one activation: no child may present it again.
  g_unsetenv("XDG_ACTIVATION_TOKEN");
  // Whichever token was chosen ends up under DESKTOP_STARTUP_ID alone; with none, both names are
  // gone from the environment.
  if (token)
    g_setenv("DESKTOP_STARTUP_ID", token->c_str(), TRUE);
  else
    g_unsetenv("DESKTOP_STARTUP_ID");
  return token;
}

void use_activation_token(GdkDisplay* display, const std::string& token) {
  // A missing display, an empty token or one that is not valid UTF-8 is dropped, and a display
  // that is neither Wayland nor X11 gets nothing.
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

namespace {

gboolean present_once_mapped(GtkWidget* window, GdkEvent*, gpointer token) {
  use_activation_token(gtk_widget_get_display(window), static_cast<const char*>(token));
  // Shown now, so this present focuses the window, which hands the token in.
  gtk_window_present(GTK_WINDOW(window));
  // Frees the token.
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(present_once_mapped),
                                       token);
  // FALSE lets the map event go on to any other handler.
  return FALSE;
}

}  // namespace

void complete_launch(GtkWindow* window, const std::string& token) {
#ifdef GDK_WINDOWING_WAYLAND
  if (token.empty() || !GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)))) return;
  // The handler holds its own copy of the token. The closure notify frees it when
  // present_once_mapped disconnects itself after the first map.
  g_signal_connect_data(
      window, "map-event", G_CALLBACK(present_once_mapped), g_strdup(token.c_str()),
      GClosureNotify(+[](gpointer data, GClosure*) { g_free(data); }), GConnectFlags(0));
#else
  (void)window;
  (void)token;
#endif
}

}  // namespace kx::host::gtk
