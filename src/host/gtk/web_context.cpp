#include "host/gtk/web_context.h"

#include "host/gtk/asset_scheme.h"
#include "host/gtk/downloads.h"

namespace kx::host::gtk {

std::string user_dir(const char* base, const std::string& app_id) {
  GCharPtr path(g_build_filename(base, app_id.c_str(), nullptr));
  return path.get();
}

GObjectPtr<WebKitWebContext> new_web_context(const AppSpec& spec,
                                             std::function<void(std::string_view path)> served) {
  const std::string data_dir = user_dir(g_get_user_data_dir(), spec.app_id);
  const std::string cache_dir = user_dir(g_get_user_cache_dir(), spec.app_id);
  GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  GObjectPtr<WebKitWebContext> context(
      webkit_web_context_new_with_website_data_manager(data.get()));
  register_asset_scheme(context.get(), spec.app_origin, spec.public_origin, std::move(served));
  save_downloads_safely(context.get(), spec.app_id);
  return context;
}

}  // namespace kx::host::gtk
