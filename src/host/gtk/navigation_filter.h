#pragma once

// Keeps a web view's top frame to the application before any request leaves:
// the content rule list of navigation_filter_rules.h, compiled once into a store
// on disk and loaded from there at later starts.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace kx::host::gtk {

// Puts the filter for `app_origin` (the origin text of the base URL) on the user
// content manager of `view`, which the pop-ups it opens share, then runs `then`
// on the main loop. `store_dir` holds the compiled list; one compiled for
// another origin or by another version of the rules is never used.
//
// Never waits: the store is read, or the list compiled, on WebKit's side and
// `then` runs when that is done. Start the view's first load in `then`: a web
// process started before the filter is in place could make a top-level request
// unfiltered. If the view is destroyed before, `then` does not run.
//
// When no filter can be had (the store can neither be read nor written), the
// view decides web addresses before their request for every frame instead (see
// refuse_foreign_web_navigations in web_policy.h), and `then` still runs.
void apply_navigation_filter(WebKitWebView* view, const std::string& app_origin,
                             const std::string& store_dir, std::function<void()> then);

}  // namespace kx::host::gtk
