// Timings show with G_MESSAGES_DEBUG=korvexa (on standard output).
#define G_LOG_DOMAIN "korvexa"

#include "host/gtk/navigation_filter.h"

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "common/gobject_ptr.h"
#include "host/gtk/web_policy.h"
#include "host/navigation_filter_rules.h"
#include "korvexa/build_config.h"

namespace kx::host::gtk {
namespace {

// Lists of this shell in the store start with it; the rest of the name is the
// SHA-256 of the list's source, so a store never serves another origin's list.
constexpr std::string_view kIdPrefix = "top-frame-";

struct FilterJob {
  GWeakRef view;
  GObjectPtr<WebKitUserContentFilterStore> store;
  std::vector<std::string> origins;
  std::string id;
  std::string source;
  gint64 started = 0;
  std::function<void()> then;

  FilterJob() { g_weak_ref_init(&view, nullptr); }
  ~FilterJob() { g_weak_ref_clear(&view); }
  FilterJob(const FilterJob&) = delete;
  FilterJob& operator=(const FilterJob&) = delete;
};

using FilterPtr =
    std::unique_ptr<WebKitUserContentFilter, decltype(&webkit_user_content_filter_unref)>;
using BytesPtr = std::unique_ptr<GBytes, decltype(&g_bytes_unref)>;
using StrvPtr = std::unique_ptr<gchar*, decltype(&g_strfreev)>;

// Lists an earlier build compiled for another origin or other rules are of no
// use to anybody; a failure to remove them costs only disk space.
void remove_other_lists(WebKitUserContentFilterStore* store, std::string keep) {
  webkit_user_content_filter_store_fetch_identifiers(
      store, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::string> keep(static_cast<std::string*>(data));
        auto* store = WEBKIT_USER_CONTENT_FILTER_STORE(source);
        const StrvPtr ids(webkit_user_content_filter_store_fetch_identifiers_finish(store, result),
                          g_strfreev);
        for (gchar** id = ids.get(); id && *id; ++id) {
          const std::string_view name(*id);
          if (name.starts_with(kIdPrefix) && name != *keep) {
            // Finished like any GIO operation (left unfinished, the file stayed).
            webkit_user_content_filter_store_remove(
                store, *id, nullptr,
                [](GObject* source, GAsyncResult* result, gpointer) {
                  webkit_user_content_filter_store_remove_finish(
                      WEBKIT_USER_CONTENT_FILTER_STORE(source), result, nullptr);
                },
                nullptr);
          }
        }
      },
      new std::string(std::move(keep)));
}

void finish(std::unique_ptr<FilterJob> job, FilterPtr filter, const char* how, GError* error) {
  const double ms = double(g_get_monotonic_time() - job->started) / 1000.0;
  GObjectPtr<WebKitWebView> view(WEBKIT_WEB_VIEW(g_weak_ref_get(&job->view)));
  if (!view) return;
  if (filter) {
    webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(view.get()),
                                           filter.get());
    g_debug("top-frame filter %s in %.1f ms", how, ms);
  } else {
    g_warning("top-frame filter unavailable (%s); web addresses are decided before loading",
              error ? error->message : "no reason given");
    refuse_foreign_web_navigations(view.get(), job->origins);
  }
  job->then();
}

void on_saved(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<FilterJob> job(static_cast<FilterJob*>(data));
  GError* raw = nullptr;
  FilterPtr filter(webkit_user_content_filter_store_save_finish(
                       WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &raw),
                   webkit_user_content_filter_unref);
  GErrorPtr error(raw);
  if (filter) remove_other_lists(job->store.get(), job->id);
  finish(std::move(job), std::move(filter), "compiled", error.get());
}

void on_loaded(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<FilterJob> job(static_cast<FilterJob*>(data));
  auto* store = WEBKIT_USER_CONTENT_FILTER_STORE(source);
  GError* raw = nullptr;
  FilterPtr filter(webkit_user_content_filter_store_load_finish(store, result, &raw),
                   webkit_user_content_filter_unref);
  GErrorPtr error(raw);
  if (filter) {
    finish(std::move(job), std::move(filter), "loaded", nullptr);
    return;
  }
  // Not compiled yet, or by a WebKit that stores another format: compile it.
  const BytesPtr bytes(g_bytes_new(job->source.data(), job->source.size()), g_bytes_unref);
  const std::string id = job->id;
  webkit_user_content_filter_store_save(store, id.c_str(), bytes.get(), nullptr, on_saved,
                                        job.release());
}

}  // namespace

void apply_navigation_filter(WebKitWebView* view, const std::string& app_origin,
                             const std::string& store_dir, std::function<void()> then) {
  auto job = std::make_unique<FilterJob>();
  g_weak_ref_set(&job->view, view);
  job->store.reset(webkit_user_content_filter_store_new(store_dir.c_str()));
  job->origins = {app_origin, std::string(build::kAssetOrigin)};
  const std::vector<std::string_view> origins(job->origins.begin(), job->origins.end());
  job->source = top_frame_rule_list(origins);
  GCharPtr hash(g_compute_checksum_for_string(G_CHECKSUM_SHA256, job->source.c_str(),
                                              gssize(job->source.size())));
  job->id = std::string(kIdPrefix) + hash.get();
  job->started = g_get_monotonic_time();
  job->then = std::move(then);
  WebKitUserContentFilterStore* store = job->store.get();
  const std::string id = job->id;
  webkit_user_content_filter_store_load(store, id.c_str(), nullptr, on_loaded, job.release());
}

}  // namespace kx::host::gtk
