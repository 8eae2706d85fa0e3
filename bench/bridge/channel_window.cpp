// One window with one web view, set up as the shell sets up its windows' web
// views, with or without the shell's invoke channel (the same function the
// shell calls, answering every call with null). The start-up benchmark
// starts it both ways, so the difference between the two is the channel's
// cost and nothing else.
//
//   kx-bench-channel-window --with-channel|--without-channel URL

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "host/gtk/invoke_bridge.h"
#include "host/gtk/render_policy.h"

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "--with-channel") != 0 &&
                    std::strcmp(argv[1], "--without-channel") != 0)) {
    std::fputs("usage: kx-bench-channel-window --with-channel|--without-channel URL\n", stderr);
    return 2;
  }
  const bool with_channel = std::strcmp(argv[1], "--with-channel") == 0;
  gtk_init(&argc, &argv);

  WebKitSettings* settings = kx::host::gtk::new_web_view_settings(gdk_display_get_default());
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings,
                                            "user-content-manager", content, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  if (with_channel) {
    const gint64 begin = g_get_monotonic_time();
    kx::host::gtk::install_invoke_bridge(
        WEBKIT_WEB_VIEW(view),
        [](const kx::host::InvokeMessage&, bool, kx::host::CommandReply reply) {
          reply(std::string("null"));
        },
        [](std::function<void()> fn) { fn(); });
    std::printf("install_us=%lld\n", static_cast<long long>(g_get_monotonic_time() - begin));
    std::fflush(stdout);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1024, 768);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[2]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
