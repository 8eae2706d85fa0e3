#pragma once

// Keeps a web view's top frame to the application before any request leaves:
// the content rule list of navigation_filter_rules.h, compiled once into a store
// on disk and loaded from there at later starts.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

namespace kx::host::gtk {

// The top-frame filter for `app_origin` (the origin text of the base URL), one
// per process. Made as early as the process may: the store is read, or the list
// compiled, on WebKit's side from then on, so the first window seldom waits for
// it. `store_dir` holds the compiled list; one compiled for another origin or by
// another version of the rules is never used.
class NavigationFilter {
 public:
  NavigationFilter(const std::string& app_origin, const std::string& store_dir);
  ~NavigationFilter();
  NavigationFilter(const NavigationFilter&) = delete;
  NavigationFilter& operator=(const NavigationFilter&) = delete;

  // Puts the filter on the user content manager of `view`, which the pop-ups it
  // opens share, then runs `then` on the main loop: at once when the filter is
  // ready, else when it is. Start the view's first load in `then`: a web process
  // started before the filter is in place could make a top-level request
  // unfiltered. If the view is destroyed before, `then` does not run.
  //
  // When no filter can be had (the store can neither be read nor written), the
  // view decides web addresses before their request for every frame instead (see
  // refuse_foreign_web_navigations in web_policy.h), and `then` still runs.
  void apply(WebKitWebView* view, std::function<void()> then);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kx::host::gtk
