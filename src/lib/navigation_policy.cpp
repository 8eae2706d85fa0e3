/*
 * Decides whether the view may load a URL. The asset scheme or asset host, the base's origin, and
 * blob, data or about URLs stay in; the rest is refused, and is handed to the system opener when
 * it takes the scheme.
 */
#include "lib/navigation_policy.h"

#include "korvexa/build_config.h"
#include "lib/system_opener.h"

namespace kx {

NavigationDecision decide_navigation(const url::Url& url, const url::Url& base) {
  constexpr NavigationDecision kAllow{.allow = true, .open_externally = false};
  if (url.scheme == build::kAssetScheme) return kAllow;
  if ((url.scheme == "http" || url.scheme == "https") && url.host == build::kAssetHost) {
    return kAllow;
  }
  if (url::origin_of(url).same_origin(url::origin_of(base))) return kAllow;
  if (url.scheme == "blob" || url.scheme == "data" || url.scheme == "about") return kAllow;
  return {.allow = false, .open_externally = system_opener_accepts(url.scheme)};
}

bool NavigationHandler::operator()(const url::Url& url) const {
  const NavigationDecision d = decide_navigation(url, base_);
  // Opening outside happens here as a side effect; the caller only sees the allow flag.
  if (d.open_externally) open_with_system(*host_, url);
  return d.allow;
}

}  // namespace kx
