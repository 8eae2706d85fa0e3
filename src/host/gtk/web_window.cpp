#include "host/gtk/web_window.h"

#include "host/gtk/gobject_ptr.h"

namespace kx::host::gtk {

WebWindow create_web_window(GtkApplication* app, WebKitWebContext* context,
                            WebKitSettings* settings, const WindowSpec& spec) {
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  if (!spec.init_script.empty()) {
    // Top frame only: frames the page embeds, whoever serves them, never see it.
    WebKitUserScript* script =
        webkit_user_script_new(spec.init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), script);
    webkit_user_script_unref(script);
  }

  // Views opened from this one take its settings with them.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content.get(), "settings",
                                            settings, nullptr));
  auto* window = GTK_WINDOW(gtk_application_window_new(app));
  gtk_window_set_title(window, spec.title.c_str());
  // The sizes are the web view's: without a client-side title bar GTK's
  // default size and size hints describe the content area.
  gtk_window_set_default_size(window, spec.width, spec.height);
  if (spec.min_width > 0 || spec.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = spec.min_width;
    hints.min_height = spec.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
  return WebWindow{window, view};
}

}  // namespace kx::host::gtk
