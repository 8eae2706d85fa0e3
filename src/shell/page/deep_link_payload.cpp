#include "shell/page/deep_link_payload.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "shell/page/in_app_path.h"
#include "url/url.h"

namespace kx {

std::optional<std::string> deep_link_payload_path(std::string_view payload) {
  // The parser takes white space around the value and refuses anything after it.
  const nlohmann::json j = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
  if (!j.is_array()) return std::nullopt;
  // Every element must be a URL before any of them is acted on.
  std::vector<url::Url> links;
  for (const auto& element : j) {
    if (!element.is_string()) return std::nullopt;
    auto link = url::parse(element.get_ref<const std::string&>());
    if (!link) return std::nullopt;
    links.push_back(std::move(link).value());
  }
  for (const auto& link : links) {
    if (auto path = deep_link_path(link)) return path;
  }
  return std::nullopt;
}

}  // namespace kx
