#pragma once

// The splash page's four files, compiled into the program, and the content
// security policy the host sends with each of them.

#include <optional>
#include <string>
#include <string_view>

#include "host/builtin_page_address.h"

namespace kx::host {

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
