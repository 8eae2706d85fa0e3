// Timings show with G_MESSAGES_DEBUG=korvexa (on standard output).
#define G_LOG_DOMAIN "korvexa"

#include "host/gtk/web_context.h"

#include <string_view>
#include <vector>

#include "host/gtk/asset_scheme.h"
#include "host/gtk/cookie_store.h"
#include "host/gtk/downloads.h"
#include "host/gtk/invoke_bridge.h"
#include "host/gtk/user_script.h"
#include "host/rules/spelling_languages.h"
#include "resources/kEditingStart.h"
#include "url/url.h"

namespace kx::host::gtk {
namespace {

// Set on the context once its spelling languages are: the engine reports
// spelling as on before any language is set.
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

// The user is about to type in a checked field: the dictionaries are read
// now, once. Read at every start instead, they held the start back (a few
// hundred milliseconds on the main thread, wherever it was put) and kept
// about 17 MiB for sessions in which nobody types.
void on_editing(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer context) {
  auto* c = static_cast<WebKitWebContext*>(context);
  if (g_object_get_data(G_OBJECT(c), kSpellingSet)) return;
  g_object_set_data(G_OBJECT(c), kSpellingSet, c);
  const gint64 started = g_get_monotonic_time();
  check_spelling(c);
  g_debug("spelling dictionaries read in %.1f ms",
          double(g_get_monotonic_time() - started) / 1000.0);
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

void check_spelling_when_editing(WebKitWebView* view) {
  WebKitWebContext* context = webkit_web_view_get_context(view);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  g_signal_connect_object(content, "script-message-received::korvexaEditing",
                          G_CALLBACK(on_editing), context, GConnectFlags(0));
  webkit_user_content_manager_register_script_message_handler_in_world(content, "korvexaEditing",
                                                                       kShellWorld);
  add_user_script(content, resources::kEditingStart, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                  kShellWorld);
}

}  // namespace kx::host::gtk
