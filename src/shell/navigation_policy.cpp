#include "shell/navigation_policy.h"

#include "host/builtin_page_address.h"
#include "shell/system_opener.h"

namespace kx::shell {

bool is_builtin_blob(const url::Url& url) {
  if (url.scheme != "blob") return false;
  // The URL standard gives a blob of a non-web scheme an opaque origin; the
  // built-in pages' blobs are still theirs: the engine writes the maker's origin
  // into the path.
  const auto inner = url::parse(url.serialized_path());
  return inner && host::is_builtin_page(*inner);
}

bool is_own_blob(const url::Url& url, const url::Url& base) {
  if (url.scheme != "blob") return false;
  return url::origin_of(url).same_origin(url::origin_of(base)) || is_builtin_blob(url);
}

host::UrlDecision decide_navigation(const url::Url& url, const url::Url& base) {
  constexpr host::UrlDecision kAllow = host::UrlDecision::Allow;
  if (host::names_builtin_pages(url)) return kAllow;
  if (url::origin_of(url).same_origin(url::origin_of(base))) return kAllow;
  // A blob: document carries the origin of the page that made it, so a frame of
  // another site could put its own document in the application's place; only
  // the application's and the built-in pages' blobs show.
  if (is_own_blob(url, base)) return kAllow;
  if (url.scheme == "data" || url.scheme == "about") return kAllow;
  return system_opener_accepts(url.scheme) ? host::UrlDecision::OpenInBrowser
                                           : host::UrlDecision::Ignore;
}

}  // namespace kx::shell
