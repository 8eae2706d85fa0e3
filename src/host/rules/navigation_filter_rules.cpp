#include "host/rules/navigation_filter_rules.h"

#include <nlohmann/json.hpp>

namespace kx::host {
namespace {

constexpr std::string_view kSpecialCharacters = R"(\^$.*+?()[]{}|)";

nlohmann::json top_frame_documents(std::string filter) {
  return {{"url-filter", std::move(filter)},
          {"url-filter-is-case-sensitive", true},
          {"resource-type", {"document"}},
          {"load-context", {"top-frame"}}};
}

}  // namespace

std::vector<std::string> top_frame_prefixes(std::span<const std::string_view> origins) {
  std::vector<std::string> prefixes;
  for (std::string_view origin : origins) prefixes.push_back(std::string(origin) + "/");
  for (const char* scheme : {"about:", "data:"}) prefixes.emplace_back(scheme);
  // A blob: document has the origin of the page that made it, written after
  // "blob:"; another site's would be that site's page in the application's place.
  for (std::string_view origin : origins) prefixes.push_back("blob:" + std::string(origin) + "/");
  return prefixes;
}

std::string top_frame_rule_list(std::span<const std::string_view> origins) {
  // Rules apply in order: block everything, then lift the block for each prefix.
  nlohmann::json rules = nlohmann::json::array();
  rules.push_back({{"trigger", top_frame_documents(".*")}, {"action", {{"type", "block"}}}});
  for (const std::string& prefix : top_frame_prefixes(origins)) {
    rules.push_back({{"trigger", top_frame_documents("^" + url_filter_literal(prefix))},
                     {"action", {{"type", "ignore-previous-rules"}}}});
  }
  return rules.dump();
}

bool top_frame_admits(const url::Url& u, std::span<const std::string_view> origins) {
  const std::string href = u.href();
  for (const std::string& prefix : top_frame_prefixes(origins)) {
    if (href.starts_with(prefix)) return true;
  }
  return false;
}

bool popup_admits(const url::Url& u, std::span<const std::string_view> origins) {
  if (u.scheme != "blob") return false;
  const std::string href = u.href();
  for (std::string_view origin : origins) {
    if (href.starts_with("blob:" + std::string(origin) + "/")) return true;
  }
  return false;
}

std::string url_filter_literal(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (kSpecialCharacters.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace kx::host
