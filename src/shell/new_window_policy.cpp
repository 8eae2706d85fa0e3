#include "shell/new_window_policy.h"

#include "shell/navigation_policy.h"
#include "shell/system_opener.h"

namespace kx {

NewWindowDecision decide_new_window(const url::Url& url, const url::Url& base) {
  // Only documents the application (or a built-in page) made: a blob of another
  // site would be that site's page in a window of the shell's.
  if (is_own_blob(url, base)) return {.allow = true, .open_externally = false};
  // The application's own pages go to the browser too: the shell has one window.
  const bool open =
      url::origin_of(url).same_origin(url::origin_of(base)) || system_opener_accepts(url.scheme);
  return {.allow = false, .open_externally = open};
}

bool NewWindowHandler::operator()(const url::Url& url) const {
  const NewWindowDecision d = decide_new_window(url, base_);
  if (d.open_externally) open_with_system(*host_, url);
  return d.allow;
}

}  // namespace kx
