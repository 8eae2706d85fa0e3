#pragma once

// What a new-link event asks for: the first of its links that names an in-app
// path wins.

#include <optional>
#include <span>
#include <string>

#include "url/url.h"

namespace kx::shell {

// The in-app path of the first link that yields one by the deep-link path
// rule; nothing when none does.
std::optional<std::string> deep_link_payload_path(std::span<const url::Url> links);

}  // namespace kx::shell
