#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "url/url.h"

namespace kx::shell {

// The in-app path check: the accepted (trimmed) path, or nothing.
std::optional<std::string> check_in_app_path(std::string_view text);

// The deep-link path rule: a korvexa:/korvexa-dev link to an in-app path, or nothing.
std::optional<std::string> deep_link_path(const url::Url& link);

// The start path: the first link that yields a path, else "/dashboard".
std::string start_path(const std::vector<url::Url>& links);

}  // namespace kx::shell
