#pragma once

// What happens when a page asks for a new window. The shell never opens a
// second application window: only documents the application generated in
// memory (blob: addresses of its own origin, such as a print preview) get the
// web view's own pop-up;
// web, mail and telephone addresses, the application's own pages included, go
// to the desktop; everything else is dropped.

#include "host/host.h"
#include "url/url.h"

namespace kx::shell {

// Allow: the web view opens its own pop-up.
host::UrlDecision decide_new_window(const url::Url& url, const url::Url& base);

}  // namespace kx::shell
