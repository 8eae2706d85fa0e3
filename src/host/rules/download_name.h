#pragma once

// How a download is named: a plain, visible file name made from whatever the
// server or the link proposes, and the numbered names tried when it is taken
// (host/gtk/download_staging.h puts the file in place).

#include <cstddef>
#include <string>
#include <string_view>

namespace kx::host {

// What the file systems in use accept for one name.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// A file name made from `suggested` (what the server or the link proposes; may be
// anything, or empty) that names a plain, visible file in the folder it is
// created in: valid UTF-8; no "/" or "\"; no control characters (they become
// "_"); no bidirectional overrides, isolates or marks (they are dropped, so the
// name reads as it is stored); no leading dots or spaces, no trailing spaces;
// at most kMaxFileNameBytes bytes, cut in the stem on a character boundary so
// the extension stays; never empty, "." or "..": "download" then.
std::string safe_download_name(std::string_view suggested);

// The `n`th choice for a file of the safe name `name`: n = 0 the name itself,
// then "stem (n).ext" (the ".tar.gz" of "a.tar.gz" counts as one extension). At
// most `max_bytes` bytes: the stem is cut, on a character boundary, to make
// room for the number and the extension.
std::string numbered_download_name(std::string_view name, unsigned n,
                                   std::size_t max_bytes = kMaxFileNameBytes);

}  // namespace kx::host
