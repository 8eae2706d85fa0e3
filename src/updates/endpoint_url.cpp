/*
 * Turns a configured endpoint into the URL to request. The configured URL's serialised form gets
 * the updater's identity values put into its double-brace placeholders, whether written
 * percent-encoded or plain, and the filled text must parse as a URL again or the call fails.
 */
#include "updates/endpoint_url.h"

#include <array>
#include <utility>

namespace kx::updates {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

}  // namespace

std::string fill_endpoint_template(std::string text, const UpdaterIdentity& identity) {
  const std::string version = identity.current_version.to_string();
  const std::array<std::pair<std::string_view, std::string_view>, 4> values = {{
      {"current_version", version},
      {"target", identity.target},
      {"arch", identity.arch},
      {"bundle_type", identity.package_kind},
  }};
  for (const auto& [name, value] : values) {
    // The serialised URL may carry the braces as %7B and %7D, so these forms are replaced too.
    replace_all(text, "%7B%7B" + std::string(name) + "%7D%7D", value);
  }
  for (const auto& [name, value] : values) {
    replace_all(text, "{{" + std::string(name) + "}}", value);
  }
  return text;
}

Result<url::Url> endpoint_url(const url::Url& configured, const UpdaterIdentity& identity) {
  std::string text = fill_endpoint_template(configured.href(), identity);
  auto parsed = url::parse(text);
  if (!parsed) return fail("update endpoint is not a URL after substitution: " + text);
  return std::move(*parsed);
}

}  // namespace kx::updates
