#include "shell/crash_recovery.h"

#include <algorithm>
#include <string_view>

#include "host/builtin_page_address.h"

namespace kx::shell {
namespace {

constexpr std::string_view kToPrefix = "to=";

std::optional<url::Url> parse(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto parsed = url::parse(*text);
  if (!parsed) return std::nullopt;
  return std::move(parsed).value();
}

bool is_in_app(const url::Url& u, const url::Url& base) {
  return url::origin_of(u).same_origin(url::origin_of(base));
}

// The first "to" pair of a built-in page's query, as it stands there: still
// form-encoded, so it is handed on without being read. Split at "&" and taken
// from a parsed query, it cannot carry another pair or a fragment along.
std::optional<std::string_view> raw_to_pair(const url::Url& u) {
  if (!u.query) return std::nullopt;
  std::string_view rest = *u.query;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('&'), rest.size());
    const std::string_view pair = rest.substr(0, end);
    if (pair.starts_with(kToPrefix)) return pair;
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return std::nullopt;
}

}  // namespace

bool admit_recovery(std::vector<RecoveryClock::time_point>& recent, RecoveryClock::time_point now) {
  std::erase_if(recent, [&](RecoveryClock::time_point t) { return now - t >= kRecoveryPeriod; });
  if (recent.size() >= kMaxRecoveries) return false;
  recent.push_back(now);
  return true;
}

std::string recovery_address(const std::optional<std::string>& last, const url::Url& base) {
  const std::optional<url::Url> u = parse(last);
  if (u && (is_in_app(*u, base) || host::is_builtin_page(*u))) return u->href();
  return host::start_page_address();
}

std::string ended_page_address(const std::optional<std::string>& last, const url::Url& base) {
  std::string address = host::start_page_address("ended=1");
  const std::optional<url::Url> u = parse(last);
  if (!u) return address;
  if (is_in_app(*u, base)) {
    std::string path = u->pathname();
    if (u->query) path += "?" + *u->query;
    return address + "&" + url::form_urlencode({{"to", path}});
  }
  if (host::is_builtin_page(*u)) {
    if (const auto pair = raw_to_pair(*u)) address += "&" + std::string(*pair);
  }
  return address;
}

}  // namespace kx::shell
