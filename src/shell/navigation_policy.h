#pragma once

// Which top-level navigations the main window's web view may make. The view shows
// only the web application, the built-in pages and addresses that carry no remote
// content (about:, data:, and blob: documents the application or the built-in
// pages made); everything else stays out of it, and web, mail and telephone
// addresses go to the desktop instead (the host carries that out).

#include "host/host.h"
#include "url/url.h"

namespace kx::shell {

// A blob: address made by a page of the built-in pages' origin.
bool is_builtin_blob(const url::Url& url);
// A blob: address made by a page of the application (the origin of `base`) or of
// the built-in pages. Blobs of any other origin are another site's documents.
bool is_own_blob(const url::Url& url, const url::Url& base);

// The rule over plain values; `base` is the web application's base URL.
host::UrlDecision decide_navigation(const url::Url& url, const url::Url& base);

}  // namespace kx::shell
