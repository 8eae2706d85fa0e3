#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "url/url.h"

namespace kx::shell {

// The application's home: where a start without a deep link goes, and where
// the offline card returns to when the page was no page of the application.
inline constexpr std::string_view kDashboardPath = "/dashboard";

// The in-app path check: the accepted (trimmed) path, or nothing.
std::optional<std::string> check_in_app_path(std::string_view text);

// The deep-link path rule: a korvexa:/korvexa-dev link to an in-app path, or nothing.
std::optional<std::string> deep_link_path(const url::Url& link);

// The in-app path of the first link that yields one by the deep-link path rule;
// nothing when none does. What a start opens (else kDashboardPath) and what a
// new-link event asks for.
std::optional<std::string> first_deep_link_path(std::span<const url::Url> links);

}  // namespace kx::shell
