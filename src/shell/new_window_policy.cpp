#include "shell/new_window_policy.h"

#include "shell/navigation_policy.h"
#include "shell/system_opener.h"

namespace kx::shell {

host::UrlDecision decide_new_window(const url::Url& url, const url::Url& base) {
  // Only documents the application (or a built-in page) made: a blob of another
  // site would be that site's page in a window of the shell's.
  if (is_own_blob(url, base)) return host::UrlDecision::Allow;
  // The application's own pages go to the browser too: the shell has one window.
  const bool open =
      url::origin_of(url).same_origin(url::origin_of(base)) || system_opener_accepts(url.scheme);
  return open ? host::UrlDecision::OpenInBrowser : host::UrlDecision::Ignore;
}

}  // namespace kx::shell
