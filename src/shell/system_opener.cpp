/*
 * Gates each hand-off to the desktop by scheme: open_with_system asks the host to open only URLs
 * whose scheme is accepted.
 */
#include "shell/system_opener.h"

#include <array>
#include <string_view>

namespace kx::shell {

bool system_opener_accepts(std::string_view scheme) {
  // An exact, case-sensitive comparison against these four names.
  static constexpr std::array<std::string_view, 4> kSchemes = {"tel", "http", "https", "mailto"};
  for (const auto s : kSchemes) {
    if (scheme == s) return true;
  }
  return false;
}

void open_with_system(host::Host& host, const url::Url& url) {
  if (!system_opener_accepts(url.scheme)) return;
  host.open_uri(url.href());
}

}  // namespace kx::shell
