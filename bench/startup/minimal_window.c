/* The yardstick for the start-up benchmark: the least a WebKitGTK program can
 * do to show a page. One window of the shell's size with one web view on the
 * URL given; it ends when the window closes or on SIGTERM.
 *
 *   minimal-window [--no-compositing] [--splash FRONTEND_DIR] URL
 *
 * --no-compositing sets the hardware acceleration policy the shell chooses on a
 * display whose GL is a software rasteriser (such as Xvfb's), so both draw the
 * same way; without it the view keeps WebKit's default.
 *
 * --splash makes it the floor for a shell that must show its splash page first:
 * URL is then the application's base URL, and the window opens the splash page
 * from FRONTEND_DIR under the shell's scheme, with the configuration object the
 * page reads, so the page probes URL and replaces itself with URL/dashboard.
 */
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

#define SPLASH_SCHEME "korvexa-app"
#define SPLASH_PAGE SPLASH_SCHEME "://korvexa.localhost/index.html"

static gboolean quit(gpointer data) {
  (void)data;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

static const char* mime_type(const char* path) {
  if (g_str_has_suffix(path, ".html")) return "text/html";
  if (g_str_has_suffix(path, ".js")) return "text/javascript";
  if (g_str_has_suffix(path, ".css")) return "text/css";
  return "image/png";
}

/* Answers from memory, as the shell does: every file is read before the window opens. */
static void serve_splash(WebKitURISchemeRequest* request, gpointer files) {
  GBytes* bytes = g_hash_table_lookup(files, webkit_uri_scheme_request_get_path(request));
  if (!bytes) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, (gint64)g_bytes_get_size(bytes),
                                   mime_type(webkit_uri_scheme_request_get_path(request)));
  g_object_unref(stream);
}

static GHashTable* read_splash_files(const char* dir) {
  static const char* const names[] = {"index.html", "splash.js", "splash.css", "icon.png"};
  GHashTable* files =
      g_hash_table_new_full(g_str_hash, g_str_equal, g_free, (GDestroyNotify)g_bytes_unref);
  for (size_t i = 0; i < G_N_ELEMENTS(names); ++i) {
    char* path = g_build_filename(dir, names[i], NULL);
    gchar* data = NULL;
    gsize size = 0;
    if (!g_file_get_contents(path, &data, &size, NULL)) g_error("cannot read %s", path);
    g_hash_table_insert(files, g_strconcat("/", names[i], NULL), g_bytes_new_take(data, size));
    g_free(path);
  }
  return files;
}

static WebKitUserContentManager* splash_content(const char* base) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  char* source = g_strdup_printf(
      "window.__KORVEXA_DESKTOP__ = Object.freeze({\"base\":\"%s\",\"platform\":\"linux\","
      "\"startPath\":\"/dashboard\",\"version\":\"\"});",
      base);
  WebKitUserScript* script =
      webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_free(source);
  return content;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  gboolean no_compositing = FALSE;
  const char* splash_dir = NULL;
  int i = 1;
  for (; i < argc - 1; ++i) {
    if (strcmp(argv[i], "--no-compositing") == 0) {
      no_compositing = TRUE;
    } else if (strcmp(argv[i], "--splash") == 0 && i + 2 < argc) {
      splash_dir = argv[++i];
    } else {
      break;
    }
  }
  if (i != argc - 1) {
    g_printerr("usage: minimal-window [--no-compositing] [--splash FRONTEND_DIR] URL\n");
    return 2;
  }
  const char* url = argv[i];

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1360, 860);
  GtkWidget* view;
  if (splash_dir) {
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, SPLASH_SCHEME, serve_splash,
                                           read_splash_files(splash_dir), NULL);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, SPLASH_SCHEME);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, SPLASH_SCHEME);
    WebKitUserContentManager* content = splash_content(url);
    view = webkit_web_view_new_with_user_content_manager(content);
    g_object_unref(content);
  } else {
    view = webkit_web_view_new();
  }
  if (no_compositing) {
    webkit_settings_set_hardware_acceleration_policy(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
        WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  g_unix_signal_add(SIGTERM, quit, NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), splash_dir ? SPLASH_PAGE : url);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
