#include "host/rules/builtin_pages.h"

#include <array>

#include "korvexa/build_config.h"
#include "korvexa/builtin_pages_data.h"

namespace kx::host {

namespace {

struct PageFile {
  std::string_view path;
  std::string_view name;  // in frontend/
  std::string_view mime_type;
};

constexpr std::array kPageFiles = {
    PageFile{kStartPagePath, "index.html", "text/html; charset=utf-8"},
    PageFile{"/splash.js", "splash.js", "text/javascript"},
    PageFile{"/splash.css", "splash.css", "text/css"},
    PageFile{"/icon.png", "icon.png", "image/png"},
};

// Whether `origin` can stand in a source list as it is: scheme, "://", host and
// port only. Anything else (a ";" or "," a domain may legally hold, quotes,
// white space) would end the source list or the directive early.
bool is_plain_origin(std::string_view origin) {
  const auto sep = origin.find("://");
  if (sep == std::string_view::npos || sep == 0 || sep + 3 == origin.size()) return false;
  for (const char c : origin) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '+' || c == ':' || c == '/' || c == '[' ||
                       c == ']';
    if (!plain) return false;
  }
  return origin.find('/', sep + 3) == std::string_view::npos;
}

std::optional<std::string_view> embedded_bytes(std::string_view name) {
  for (const auto& file : embedded::files()) {
    if (file.name == name) return file.bytes;
  }
  return std::nullopt;
}

}  // namespace

std::optional<BuiltinFile> builtin_file(std::string_view path) {
  for (const auto& file : kPageFiles) {
    if (file.path != path) continue;
    auto bytes = embedded_bytes(file.name);
    if (!bytes) return std::nullopt;
    return BuiltinFile{file.mime_type, *bytes};
  }
  return std::nullopt;
}

std::string_view splash_script_hash_source() {
  static_assert(embedded::kHashedFile == "splash.js");
  static const std::string source =
      "'sha256-" + std::string(embedded::hashed_file_sha256_base64()) + "'";
  return source;
}

std::string page_security_policy(std::string_view path, std::string_view app_origin,
                                 std::string_view public_origin) {
  // The splash page's connection check goes to the build's base URL; in the
  // product that is the public origin, but a build against another server (a
  // local one, the demo) must be able to reach it too. An opaque origin
  // ("null") names nothing that could be allowed.
  std::string connect = "'self' " + std::string(public_origin);
  if (app_origin != public_origin && is_plain_origin(app_origin)) {
    connect += ' ';
    connect += app_origin;
  }

  std::string script = "'self'";
  if (path == kStartPagePath) {
    script += ' ';
    script += splash_script_hash_source();
  }

  return "base-uri 'none'; connect-src " + connect +
         "; default-src 'self'; font-src 'self'; form-action 'none'; img-src 'self' data:; "
         "object-src 'none'; script-src " +
         script + "; style-src 'self'";
}

}  // namespace kx::host
