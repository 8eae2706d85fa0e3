/*
 * Returns the first in-app path that deep_link_path yields for the links, in order; later links go
 * unexamined.
 */
#include "shell/page/deep_link_payload.h"

#include "shell/page/in_app_path.h"

namespace kx::shell {

std::optional<std::string> deep_link_payload_path(std::span<const url::Url> links) {
  for (const auto& link : links) {
    if (auto path = deep_link_path(link)) return path;
  }
  return std::nullopt;
}

}  // namespace kx::shell
