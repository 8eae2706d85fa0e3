/* The yardstick for the start-up benchmark: the least a WebKitGTK program can
 * do to show a page. One window of the shell's size with one web view on the
 * URL given; it ends when the window closes or on SIGTERM.
 *
 *   minimal-window [--no-compositing] URL
 *
 * --no-compositing sets the hardware acceleration policy the shell chooses on a
 * display whose GL is a software rasteriser (such as Xvfb's), so both draw the
 * same way; without it the view keeps WebKit's default.
 */
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

static gboolean quit(gpointer data) {
  (void)data;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const gboolean no_compositing = argc == 3 && strcmp(argv[1], "--no-compositing") == 0;
  if (argc != 2 && !no_compositing) {
    g_printerr("usage: minimal-window [--no-compositing] URL\n");
    return 2;
  }
  const char* url = argv[argc - 1];
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1360, 860);
  GtkWidget* view = webkit_web_view_new();
  if (no_compositing) {
    webkit_settings_set_hardware_acceleration_policy(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
        WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  g_unix_signal_add(SIGTERM, quit, NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
