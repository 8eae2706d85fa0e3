#pragma once

// The splash page's four files, compiled into the program, and the content
// security policy the host sends with each of them.

#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace kx::host {

// The splash page, the first page of every start; the offline, failure and
// "page ended" cards are the same page with a query.
inline constexpr std::string_view kStartPagePath = "/index.html";

// Whether `url` is one of the built-in pages: the built-in asset origin
// exactly, the shell's own scheme and reserved host with no port and no user
// name (a port makes another origin, which the host serves nothing under).
bool is_builtin_page(const url::Url& url);
// Whether `url` names the built-in pages in any platform's form: this one's
// (is_builtin_page), or http(s) under the reserved host, where a platform
// serves them so. The same rule for the port and user name.
bool names_builtin_pages(const url::Url& url);

// The start page's address under the built-in asset origin; with
// `encoded_query` (form-encoded pairs, without the "?") after a "?".
std::string start_page_address(std::string_view encoded_query = {});

struct BuiltinFile {
  std::string_view mime_type;  // the Content-Type to send
  std::string_view bytes;      // static storage, lives as long as the program
};

// The built-in file at `path` ("/index.html", "/splash.js", "/splash.css",
// "/icon.png"); nothing for any other path. The path is compared exactly: no
// query, no fragment, no normalisation.
std::optional<BuiltinFile> builtin_file(std::string_view path);

// The Content-Security-Policy header value for the built-in file at `path`.
// `app_origin` is the origin text of the build's base URL: the splash page's
// connection check goes there, so connect-src lists it next to
// `public_origin`, the service's public origin, when the two differ. For "/index.html" script-src
// also carries the hash source of splash.js.
std::string page_security_policy(std::string_view path, std::string_view app_origin,
                                 std::string_view public_origin);

// The hash source of splash.js, "'sha256-<base64>'", computed when the program
// was built.
std::string_view splash_script_hash_source();

}  // namespace kx::host
