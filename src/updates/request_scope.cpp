/*
 * Builds a scope from the configured server URL and compares each later target with it. Building
 * the scope checks the scheme, lower-cases the host and makes the port explicit. Comparing checks
 * the scheme, then the host ignoring ASCII case, then the exact port. check_url parses text and
 * feeds the same comparison.
 */
#include "updates/request_scope.h"

#include <algorithm>

namespace kx::updates {
namespace {

// ASCII only: bytes outside A–Z pass unchanged, so such characters must match exactly.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

Result<void> check_scheme(std::string_view scheme, bool allow_plain_http) {
  if (equal_ignoring_case(scheme, "https")) return {};
  if (allow_plain_http && equal_ignoring_case(scheme, "http")) return {};
  return fail("only https is allowed, not \"" + std::string(scheme) + "\"");
}

}  // namespace

Result<RequestScope> request_scope(const url::Url& server, bool allow_plain_http) {
  if (auto scheme = check_scheme(server.scheme, allow_plain_http); !scheme) {
    return fail("update server " + server.href() + ": " + scheme.error());
  }
  if (!server.host || server.host->empty()) {
    return fail("update server " + server.href() + " names no host");
  }
  std::string host = *server.host;
  std::transform(host.begin(), host.end(), host.begin(), lower);
  // A written port wins; otherwise url::default_port supplies one for the scheme, and if neither
  // does, 0 is stored.
  const auto port = server.port ? server.port : url::default_port(server.scheme);
  return RequestScope{std::move(host), port.value_or(0), allow_plain_http};
}

Result<void> check_target(const RequestTarget& target, const RequestScope& scope) {
  // A default-made scope has an empty host, so every check against it fails here.
  if (scope.host.empty()) return fail("no update server to compare with");
  if (auto scheme = check_scheme(target.scheme, scope.allow_plain_http); !scheme) return scheme;
  if (!equal_ignoring_case(target.host, scope.host) || target.port != scope.port) {
    return fail(std::string(target.host) + ":" + std::to_string(target.port) +
                " is not the update server " + scope.host + ":" + std::to_string(scope.port));
  }
  return {};
}

Result<void> check_url(std::string_view text, const RequestScope& scope) {
  auto parsed = url::parse(text);
  if (!parsed) return fail("not a URL: " + std::string(text));
  const auto port = parsed->port ? parsed->port : url::default_port(parsed->scheme);
  // A URL without a host compares as an empty host, which never equals the non-empty host of a
  // built scope, so it is refused.
  auto checked = check_target({parsed->scheme, parsed->host.value_or(""), port.value_or(0)}, scope);
  if (!checked) return fail(std::string(text) + " refused: " + checked.error());
  return {};
}

}  // namespace kx::updates
