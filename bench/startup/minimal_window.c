/* The yardstick for the start-up benchmark: the least a WebKitGTK program can
 * do to show a page. One window of the shell's size with one web view on the
 * URL given; it ends when the window closes or on SIGTERM.
 *
 *   minimal-window URL
 */
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static gboolean quit(gpointer data) {
  (void)data;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 2) {
    g_printerr("usage: minimal-window URL\n");
    return 2;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1360, 860);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  g_unix_signal_add(SIGTERM, quit, NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
