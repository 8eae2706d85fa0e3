#pragma once

// Keeps a web view's top frame to the application before any request leaves:
// the content rule list of navigation_filter_rules.h, compiled once into a store
// on disk and loaded from there at later starts.

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace kx::host::gtk {

// The top-frame filter for `app_origin` (the origin text of the base URL), one
// per process. Made as early as the process may: the store is read, or the list
// compiled, on WebKit's side from then on. `store_dir` holds the compiled list; one compiled for
// another origin or by another version of the rules is never used.
class NavigationFilter {
 public:
  NavigationFilter(const std::string& app_origin, const std::string& store_dir);
  ~NavigationFilter();
  NavigationFilter(const NavigationFilter&) = delete;
  NavigationFilter& operator=(const NavigationFilter&) = delete;

  // Puts the filter on the user content manager of `view`, which the pop-ups it
  // opens share. Until the filter is ready the view decides web addresses before
  // their request (refuse_foreign_web_navigations in web_policy.h), so its first
  // load may start at once instead of waiting for the store: the web process
  // starts while the rest of the start goes on. A view destroyed before is
  // forgotten.
  //
  // When no filter can be had (the store can neither be read nor written), the
  // view goes on deciding web addresses before their request for every frame.
  void apply(WebKitWebView* view);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kx::host::gtk
