#pragma once

// The URL Standard's basic URL parser, URL record, serialisers and origins.
// Parse failures are values, never exceptions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/result.h"

namespace kx::url {

// A URL record. Fields hold the serialised forms the standard's getters build on.
struct Url {
  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  std::optional<std::string> host;    // serialised host ("[::1]" for IPv6); nullopt = null host
  std::optional<std::uint16_t> port;  // nullopt = null (also when it equals the default port)
  // Either a list of segments, or an opaque path (for "mailto:x", "data:...", ...).
  std::vector<std::string> path;
  bool opaque_path = false;
  std::string opaque_path_text;  // valid when opaque_path
  std::optional<std::string> query;
  std::optional<std::string> fragment;
  std::optional<std::string> blob_url_entry_origin;  // unused; blob origins derive from the path

  bool is_special() const;
  bool has_credentials() const { return !username.empty() || !password.empty(); }

  // The href serialisation (URL serializer with fragment).
  std::string href() const;
  std::string serialize(bool exclude_fragment = false) const;
  std::string serialized_path() const;  // URL path serializer

  // API getters of the URL Standard.
  std::string protocol() const;   // scheme + ":"
  std::string host_port() const;  // "host" getter: host[:port]
  std::string hostname() const;
  std::string port_text() const;
  std::string pathname() const;
  std::string search() const;  // "" or "?" + query
  std::string hash() const;    // "" or "#" + fragment
};

// The default port of a special scheme, if it has one.
std::optional<std::uint16_t> default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

// Basic URL parser (without state override). `base` may be null.
Result<Url> parse(std::string_view input, const Url* base = nullptr);
inline Result<Url> parse(std::string_view input, const Url& base) {
  return parse(input, &base);
}

// Origins.
struct TupleOrigin {
  std::string scheme;
  std::string host;                   // serialised host
  std::optional<std::uint16_t> port;  // null when the scheme's default
  bool operator==(const TupleOrigin&) const = default;
};
struct OpaqueOrigin {};

// Opaque origins are never the same origin as anything, not even another opaque one.
class Origin {
 public:
  Origin() : v_(OpaqueOrigin{}) {}
  explicit Origin(TupleOrigin t) : v_(std::move(t)) {}
  bool is_opaque() const { return std::holds_alternative<OpaqueOrigin>(v_); }
  const TupleOrigin* tuple() const { return std::get_if<TupleOrigin>(&v_); }
  // ASCII serialisation: "null" for an opaque origin.
  std::string serialize() const;
  bool same_origin(const Origin& other) const;

 private:
  std::variant<OpaqueOrigin, TupleOrigin> v_;
};

Origin origin_of(const Url& url);

// Host parsing (exposed for tests and tools). `is_opaque` = the URL is not special.
Result<std::string> parse_host(std::string_view input, bool is_opaque);

// Percent-encode sets and application/x-www-form-urlencoded.
enum class EncodeSet {
  C0Control,
  Fragment,
  Query,
  SpecialQuery,
  Path,
  Userinfo,
  Component,
  FormUrlencoded,
};
bool in_encode_set(char32_t c, EncodeSet set);
// UTF-8 percent-encodes `input` with `set`; with space_as_plus a space becomes "+".
std::string percent_encode(std::string_view input, EncodeSet set, bool space_as_plus = false);
std::string percent_decode(std::string_view input);

std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace kx::url
