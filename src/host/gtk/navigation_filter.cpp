// Timings show with G_MESSAGES_DEBUG=korvexa (on standard output).
#define G_LOG_DOMAIN "korvexa"

#include "host/gtk/navigation_filter.h"

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "common/gobject_ptr.h"
#include "host/gtk/web_policy.h"
#include "host/rules/navigation_filter_rules.h"
#include "korvexa/build_config.h"

namespace kx::host::gtk {
namespace {

// Lists of this shell in the store start with it; the rest of the name is the
// SHA-256 of the list's source, so a store never serves another origin's list.
constexpr std::string_view kIdPrefix = "top-frame-";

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

}  // namespace

struct NavigationFilter::State {
  GObjectPtr<WebKitUserContentFilterStore> store;
  std::vector<std::string> origins;
  std::string id;
  std::string source;
  gint64 started = 0;
  bool done = false;
  FilterPtr filter{nullptr, webkit_user_content_filter_unref};
  // Views that decide web addresses themselves until the filter is ready; one
  // destroyed meanwhile is forgotten.
  std::vector<std::unique_ptr<GWeakPtr<WebKitWebView>>> waiters;
};

namespace {

using StatePtr = std::shared_ptr<NavigationFilter::State>;

// The filter is ready, or known to be unavailable: a view that decided web
// addresses before their request meanwhile leaves them to the filter, or goes
// on deciding them itself.
void put_on(const NavigationFilter::State& state, WebKitWebView* view) {
  if (state.filter) {
    // Added before the view stops deciding: WebKit carries both to the page in
    // that order, so no request falls between the two.
    webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(view),
                                           state.filter.get());
    rely_on_the_filter(view);
  } else {
    refuse_foreign_web_navigations(view, state.origins);
  }
}

void finish(const StatePtr& state, FilterPtr filter, const char* how, GError* error) {
  const double ms = double(g_get_monotonic_time() - state->started) / 1000.0;
  state->filter = std::move(filter);
  state->done = true;
  if (state->filter) {
    g_debug("top-frame filter %s in %.1f ms", how, ms);
  } else {
    g_warning("top-frame filter unavailable (%s); web addresses are decided before loading",
              error ? error->message : "no reason given");
  }
  auto waiters = std::move(state->waiters);
  for (const auto& waiter : waiters) {
    GObjectPtr<WebKitWebView> view = waiter->get();
    if (view) put_on(*state, view.get());
  }
}

void on_saved(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<StatePtr> state(static_cast<StatePtr*>(data));
  GError* raw = nullptr;
  FilterPtr filter(webkit_user_content_filter_store_save_finish(
                       WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &raw),
                   webkit_user_content_filter_unref);
  GErrorPtr error(raw);
  if (filter) remove_other_lists((*state)->store.get(), (*state)->id);
  finish(*state, std::move(filter), "compiled", error.get());
}

void on_loaded(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<StatePtr> state(static_cast<StatePtr*>(data));
  auto* store = WEBKIT_USER_CONTENT_FILTER_STORE(source);
  GError* raw = nullptr;
  FilterPtr filter(webkit_user_content_filter_store_load_finish(store, result, &raw),
                   webkit_user_content_filter_unref);
  GErrorPtr error(raw);
  if (filter) {
    finish(*state, std::move(filter), "loaded", nullptr);
    return;
  }
  // Not compiled yet, or by a WebKit that stores another format: compile it.
  const std::string& text = (*state)->source;
  const BytesPtr bytes(g_bytes_new(text.data(), text.size()), g_bytes_unref);
  const std::string id = (*state)->id;
  webkit_user_content_filter_store_save(store, id.c_str(), bytes.get(), nullptr, on_saved,
                                        state.release());
}

}  // namespace

NavigationFilter::NavigationFilter(const std::string& app_origin, const std::string& store_dir)
    : state_(std::make_shared<State>()) {
  state_->store.reset(webkit_user_content_filter_store_new(store_dir.c_str()));
  state_->origins = {app_origin, std::string(build::kAssetOrigin)};
  const std::vector<std::string_view> origins(state_->origins.begin(), state_->origins.end());
  state_->source = top_frame_rule_list(origins);
  GCharPtr hash(g_compute_checksum_for_string(G_CHECKSUM_SHA256, state_->source.c_str(),
                                              gssize(state_->source.size())));
  state_->id = std::string(kIdPrefix) + hash.get();
  state_->started = g_get_monotonic_time();
  webkit_user_content_filter_store_load(state_->store.get(), state_->id.c_str(), nullptr, on_loaded,
                                        new StatePtr(state_));
}

NavigationFilter::~NavigationFilter() = default;

void NavigationFilter::apply(WebKitWebView* view) {
  if (state_->done) {
    put_on(*state_, view);
    return;
  }
  refuse_foreign_web_navigations(view, state_->origins);
  state_->waiters.push_back(std::make_unique<GWeakPtr<WebKitWebView>>(view));
}

}  // namespace kx::host::gtk
