#include "host/gtk/web_context.h"

#include <string_view>
#include <vector>

#include "host/gtk/asset_scheme.h"
#include "host/gtk/cookie_store.h"
#include "host/gtk/downloads.h"
#include "host/rules/spelling_languages.h"
#include "url/url.h"

namespace kx::host::gtk {
namespace {

// Set on the context once its spelling languages are.
constexpr const char* kSpellingSet = "kx-spelling-set";

// Lasting cookies on disk; when the file cannot be made safe they stay in
// memory (the user signs in at each start) and a warning says why.
void keep_cookies(WebKitWebContext* context, const std::string& folder) {
  auto path = prepare_cookie_file(folder);
  if (!path) {
    g_warning("cookies are kept in memory only: %s", path.error().c_str());
    return;
  }
  webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context),
                                               path->c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

// Dutch and the user's own languages; the engine keeps those that have a
// dictionary (hunspell-nl for Dutch). It reads them on the calling thread: a
// few hundred milliseconds for Dutch.
void check_spelling(WebKitWebContext* context) {
  std::vector<std::string_view> locale;
  for (const gchar* const* name = g_get_language_names(); *name; ++name) locale.emplace_back(*name);
  const std::vector<std::string> languages = spelling_languages(locale);
  std::vector<const gchar*> list;
  for (const std::string& language : languages) list.push_back(language.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  webkit_web_context_set_spell_checking_languages(context, list.data());
}

// The application's host name is looked up while the rest of the start goes
// on, so the splash page's check does not wait for the name first; asking
// also starts the engine's network process that early.
void look_up_app_host(WebKitWebContext* context, const std::string& app_origin) {
  const auto origin = url::parse(app_origin);
  if (!origin || !origin->host) return;
  const std::string host = origin->hostname();
  if (host.empty() || g_hostname_is_ip_address(host.c_str())) return;
  webkit_web_context_prefetch_dns(context, host.c_str());
}

// Read while the window maps and its first page paints, the dictionaries
// held both back by that much; nobody types before the first page shows.
gboolean check_spelling_now(gpointer context) {
  auto* c = static_cast<WebKitWebContext*>(context);
  if (!g_object_get_data(G_OBJECT(c), kSpellingSet)) {
    g_object_set_data(G_OBJECT(c), kSpellingSet, c);
    check_spelling(c);
  }
  return G_SOURCE_REMOVE;
}

void check_spelling_when_idle(WebKitWebView* view, guint priority) {
  g_idle_add_full(priority, check_spelling_now, g_object_ref(webkit_web_view_get_context(view)),
                  g_object_unref);
}

gboolean on_first_page_drawn(GtkWidget* widget, cairo_t*, gpointer) {
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_first_page_drawn),
                                       nullptr);
  check_spelling_when_idle(WEBKIT_WEB_VIEW(widget), G_PRIORITY_LOW);
  return FALSE;
}

void on_first_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_first_load_changed),
                                       nullptr);
  if (gtk_widget_is_drawable(GTK_WIDGET(view))) {
    // The idle source it adds runs once the frame being drawn is done.
    g_signal_connect(view, "draw", G_CALLBACK(on_first_page_drawn), nullptr);
  } else {
    // A window that is not shown draws nothing: its fields get the help at once.
    check_spelling_when_idle(view, G_PRIORITY_DEFAULT_IDLE);
  }
}

}  // namespace

std::string user_dir(const char* base, const std::string& app_id) {
  GCharPtr path(g_build_filename(base, app_id.c_str(), nullptr));
  return path.get();
}

GObjectPtr<WebKitWebContext> new_web_context(const AppSetup& spec,
                                             std::function<void(std::string_view path)> served) {
  const std::string data_dir = user_dir(g_get_user_data_dir(), spec.app_id);
  const std::string cache_dir = user_dir(g_get_user_cache_dir(), spec.app_id);
  GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  GObjectPtr<WebKitWebContext> context(
      webkit_web_context_new_with_website_data_manager(data.get()));
  keep_cookies(context.get(), data_dir);
  register_asset_scheme(context.get(), spec.app_origin, spec.public_origin, std::move(served));
  save_downloads_safely(context.get(), spec.app_id);
  look_up_app_host(context.get(), spec.app_origin);
  return context;
}

void check_spelling_once_shown(WebKitWebView* view) {
  if (g_object_get_data(G_OBJECT(webkit_web_view_get_context(view)), kSpellingSet)) return;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_first_load_changed), nullptr);
}

}  // namespace kx::host::gtk
