#pragma once

// Which top-level navigations the main window's web view may make. The view shows
// only the web application, the built-in pages and addresses that carry no remote
// content (about:, data:, and blob: documents the application or the built-in
// pages made); everything else stays out of it, and web, mail and telephone
// addresses go to the desktop instead.

#include "host/host.h"
#include "url/url.h"

namespace kx {

struct NavigationDecision {
  bool allow = false;            // the navigation may happen in the web view
  bool open_externally = false;  // hand the URL to the system opener
  bool operator==(const NavigationDecision&) const = default;
};

// A blob: address made by a page of the built-in pages' origin.
bool is_builtin_blob(const url::Url& url);
// A blob: address made by a page of the application (the origin of `base`) or of
// the built-in pages. Blobs of any other origin are another site's documents.
bool is_own_blob(const url::Url& url, const url::Url& base);

// The rule over plain values; `base` is the web application's base URL.
NavigationDecision decide_navigation(const url::Url& url, const url::Url& base);

// The handler the main window's web view calls for each top-level navigation.
// Holds its own copy of the base URL; main thread.
class NavigationHandler {
 public:
  NavigationHandler(host::Host& host, url::Url base) : host_(&host), base_(std::move(base)) {}
  // True lets the navigation happen; a refused web, mail or telephone address
  // has been handed to the desktop by the time this returns.
  bool operator()(const url::Url& url) const;

 private:
  host::Host* host_;
  url::Url base_;
};

}  // namespace kx
