#include "host/gtk/popup_window.h"

#include <gtk/gtk.h>

#include <utility>

namespace kx::host::gtk {
namespace {

constexpr int kPopupWidth = 900;
constexpr int kPopupHeight = 700;

void on_popup_title(WebKitWebView* popup, GParamSpec*, gpointer window) {
  const char* title = webkit_web_view_get_title(popup);
  if (title && *title) gtk_window_set_title(GTK_WINDOW(window), title);
}

void on_popup_ready(WebKitWebView* popup, gpointer title) {
  // WebKit may say so more than once (it does for links with a target).
  if (GtkWidget* shown = gtk_widget_get_toplevel(GTK_WIDGET(popup));
      gtk_widget_is_toplevel(shown)) {
    gtk_window_present(GTK_WINDOW(shown));
    return;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), kPopupWidth, kPopupHeight);
  gtk_window_set_title(GTK_WINDOW(window), static_cast<const std::string*>(title)->c_str());
  g_signal_connect_object(popup, "notify::title", G_CALLBACK(on_popup_title), window,
                          G_CONNECT_DEFAULT);
  on_popup_title(popup, nullptr, window);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(popup));
  g_signal_connect_swapped(popup, "close", G_CALLBACK(gtk_widget_destroy), window);
  gtk_widget_show_all(window);
}

// A pop-up is a page the application handed over to be shown once; a blank
// window left by its ended process has nothing to come back to. It is closed
// once WebKit is done telling every view of the process: destroying a view
// while WebKit still goes through them ends the whole program.
void on_popup_ended(WebKitWebView* popup, WebKitWebProcessTerminationReason, gpointer) {
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(popup));
  if (!GTK_IS_WINDOW(window) || !gtk_widget_is_toplevel(window)) return;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) {
        gtk_widget_destroy(GTK_WIDGET(data));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(window), g_object_unref);
}

}  // namespace

void open_in_popup_window(WebKitWebView* popup, std::string title) {
  g_signal_connect_data(
      popup, "ready-to-show", G_CALLBACK(on_popup_ready), new std::string(std::move(title)),
      [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, G_CONNECT_DEFAULT);
  g_signal_connect(popup, "web-process-terminated", G_CALLBACK(on_popup_ended), nullptr);
}

}  // namespace kx::host::gtk
