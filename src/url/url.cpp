// The URL record's serialisers, API getters and origins.

#include "url/url.h"

#include <string>

namespace kx::url {

// Any other scheme has no default, so the parser keeps whatever port it was given.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

bool Url::is_special() const {
  return is_special_scheme(scheme);
}

// Each segment is preceded by '/': ["a", ""] gives "/a/", and an empty path gives "".
std::string Url::serialized_path() const {
  if (opaque_path) return opaque_path_text;
  std::size_t size = 0;
  for (const auto& segment : path) size += segment.size() + 1;
  std::string out;
  out.reserve(size);
  for (const auto& segment : path) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

std::string Url::serialize(bool exclude_fragment) const {
  std::string out = scheme;
  out.push_back(':');
  if (host) {
    out += "//";
    if (has_credentials()) {
      out += username;
      // An empty password writes no ':' before the '@'.
      if (!password.empty()) {
        out.push_back(':');
        out += password;
      }
      out.push_back('@');
    }
    out += *host;
    if (port) {
      out.push_back(':');
      out += std::to_string(*port);
    }
  } else if (!opaque_path && path.size() > 1 && path.front().empty()) {
    // Without this, a path starting with "//" would read back as a host.
    out += "/.";
  }
  out += serialized_path();
  if (query) {
    out.push_back('?');
    out += *query;
  }
  if (!exclude_fragment && fragment) {
    out.push_back('#');
    out += *fragment;
  }
  return out;
}

std::string Url::href() const {
  return serialize(false);
}

std::string Url::protocol() const {
  return scheme + ":";
}

std::string Url::host_port() const {
  if (!host) return {};
  if (!port) return *host;
  return *host + ":" + std::to_string(*port);
}

std::string Url::hostname() const {
  return host.value_or(std::string{});
}

std::string Url::port_text() const {
  return port ? std::to_string(*port) : std::string{};
}

std::string Url::pathname() const {
  return serialized_path();
}

// An empty query gives the same "" as no query at all.
std::string Url::search() const {
  if (!query || query->empty()) return {};
  return "?" + *query;
}

std::string Url::hash() const {
  if (!fragment || fragment->empty()) return {};
  return "#" + *fragment;
}

// An opaque origin serialises as "null". The port appears only when the tuple holds one.
std::string Origin::serialize() const {
  const TupleOrigin* t = tuple();
  if (t == nullptr) return "null";
  std::string out = t->scheme + "://" + t->host;
  if (t->port) {
    out.push_back(':');
    out += std::to_string(*t->port);
  }
  return out;
}

bool Origin::same_origin(const Origin& other) const {
  const TupleOrigin* a = tuple();
  const TupleOrigin* b = other.tuple();
  // Two opaque origins are never the same origin, not even one compared with itself.
  return a != nullptr && b != nullptr && *a == *b;
}

Origin origin_of(const Url& url) {
  if (url.scheme == "blob") {
    // A blob URL made by a page carries that page's origin in its path.
    const auto inner = parse(url.serialized_path());
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return origin_of(*inner);
    return Origin{};
  }
  if (url.scheme == "http" || url.scheme == "https" || url.scheme == "ws" || url.scheme == "wss" ||
      url.scheme == "ftp") {
    // Any other scheme, file included, gets an opaque origin.
    return Origin{TupleOrigin{url.scheme, url.host.value_or(std::string{}), url.port}};
  }
  return Origin{};
}

}  // namespace kx::url
