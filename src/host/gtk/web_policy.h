#pragma once

// Wires a WebKit web view's navigation, new-window and download signals to the
// shell's handlers.
//
// Only top-level navigations reach on_navigation: iframes the application embeds
// load in place. A top-level http/https or blob: address outside the
// application is stopped by the view's top-frame filter (navigation_filter.h)
// before it loads and then put to on_navigation; every other scheme is decided
// before anything loads. An address the handler decides is for the browser goes
// to the desktop only on the user's gesture or a page of the application's
// asking, within a budget. A document of another origin than the top's moves
// the top document only on the user's gesture. See web_policy.cpp.

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "url/url.h"

namespace kx::host::gtk {

struct WebPolicyHandlers {
  // Top-level navigations (see WindowSetup); none: every one is allowed.
  std::function<UrlDecision(const url::Url&)> on_navigation;
  // Requests for a new window (see WindowSetup); Allow lets the web view open
  // it, as a pop-up window of its own. Also what the top frame of such a
  // pop-up may show. None: every one is ignored.
  std::function<UrlDecision(const url::Url&)> on_new_window;
  // Download events of downloads this view started.
  std::function<void(const DownloadEvent&)> on_download;
  // A top-level load of the view (not of its pop-ups) failed where WebKit
  // would show its error page (see WindowSetup); the address it returns is
  // loaded instead.
  std::function<std::optional<std::string>(const LoadFailure&)> on_load_failed;
};

// Connects the handlers to `view` (main thread). The handlers live as long as
// the view. `own_origins` are the origin texts of the application and the
// built-in pages: what the top frame may show without asking the handler, and
// whose pages may hand addresses to the desktop without a user gesture. Call it before connecting
// other load-failed handlers: for a refused top-level address that fails to load, it stops the
// signal so that no error page replaces the current one. Download signals are on the view's
// WebKitWebContext; the first call for a context connects them once and later calls only register
// their view, so any number of views can share one context.
// `popup_title` is a pop-up window's title until its page has one.
void connect_web_policy(WebKitWebView* view, WebPolicyHandlers handlers,
                        std::vector<std::string> own_origins, std::string popup_title);

// The address of the page the view shows (also after its web process ended;
// a load under way does not count until it commits), and whether WebKit's
// error page stands in for it; none before the first commit.
std::optional<CurrentUrl> committed_page(WebKitWebView* view);

// Loads `uri` in the view's top frame as the shell's own navigation, which no
// rule about who may move the top document holds back. Every load the host
// itself starts goes this way.
void load_as_the_shell(WebKitWebView* view, const std::string& uri);

// Lets the engine open a connection to `origin` (an origin text, http or https)
// now, while the view's web process starts, so that the first request the page
// makes there finds it open. Nothing is requested. Call it just before the
// view's first load, when that load is not on `origin`: the engine does as much
// for a top-level load of its own.
void open_connection_early(WebKitWebView* view, const std::string& origin);

// For a view that has no top-frame filter: from now on http/https navigations of
// every frame (the view cannot tell them apart before the response) are decided
// before their request. An address outside `origins` (origin texts, as for the
// filter) is refused; it is put to on_navigation only when the user asked for
// it, so a frame of another site that the page embeds stays empty rather than
// opening in the browser each time the page loads. Applies to the pop-ups the
// view opens too.
void refuse_foreign_web_navigations(WebKitWebView* view, std::vector<std::string> origins);

// The view's top-frame filter is in place: from now on web addresses are left
// to it, as they are for a view that had it from the start.
void rely_on_the_filter(WebKitWebView* view);

}  // namespace kx::host::gtk
