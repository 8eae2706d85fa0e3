/*
 * Decides which text counts as a path inside the application and turns deep links into such paths.
 * A deep link's path goes through the same check before it is returned.
 */
#include "shell/page/in_app_path.h"

#include <algorithm>

#include "korvexa/build_config.h"
#include "shell/page/unicode_text.h"

namespace kx::shell {

namespace {

constexpr std::size_t kMaxPathBytes = 2000;
constexpr std::string_view kDashboardPrefix = "/dashboard/";

}  // namespace

std::optional<std::string> check_in_app_path(std::string_view text) {
  auto decoded = unicode::decode_utf8(text);
  if (!decoded) return std::nullopt;
  const std::u32string_view trimmed = unicode::trim_white_space(*decoded);
  std::string path = unicode::encode_utf8(trimmed);
  // Sizes are counted after trimming, in UTF-8 bytes: " /a " becomes "/a", 2 bytes. An empty or
  // all-white text fails.
  if (path.empty() || path.size() > kMaxPathBytes) return std::nullopt;
  if (path[0] != '/') return std::nullopt;
  if (path.size() > 1 && path[1] == '/') return std::nullopt;
  if (path.find('\\') != std::string::npos) return std::nullopt;
  if (std::any_of(trimmed.begin(), trimmed.end(), unicode::is_control)) return std::nullopt;
  return path;
}

std::optional<std::string> deep_link_path(const url::Url& link) {
  if (link.scheme != build::kDeepLinkScheme && link.scheme != build::kDevDeepLinkScheme)
    return std::nullopt;
  std::string text = "/";
  if (link.host) text += *link.host;
  text += link.serialized_path();
  // A link with neither host nor path opens the dashboard.
  if (text == "/") return std::string(kDashboardPath);
  if (text.back() == '/') text.pop_back();
  const bool under_dashboard =
      text == kDashboardPath || std::string_view(text).starts_with(kDashboardPrefix);
  // "/dashboardx" is not under the dashboard, because the prefix needs its slash. A path outside
  // the dashboard opens the dashboard itself, and its query is dropped.
  if (!under_dashboard) return std::string(kDashboardPath);
  if (link.query) {
    text += '?';
    text += *link.query;
  }
  return check_in_app_path(text);
}

std::optional<std::string> first_deep_link_path(std::span<const url::Url> links) {
  for (const auto& link : links) {
    if (auto path = deep_link_path(link)) return path;
  }
  return std::nullopt;
}

}  // namespace kx::shell
