#pragma once

// Texts a page hands to the desktop (window titles, notifications) are tidied
// first: the desktop shows them outside the page, where control characters and
// very long texts have no business.

#include <cstddef>
#include <string>
#include <string_view>

namespace kx {

inline constexpr std::size_t kTitleLimit = 120;
inline constexpr std::size_t kBodyLimit = 300;

// The text tidy rule: control characters out (U+0000 to U+001F and U+007F to
// U+009F, the line feed kept), white space trimmed from both ends, and a text
// of more than `limit` characters (scalar values) cut to limit - 1 of them
// followed by "…". `text` is UTF-8, as decoded command arguments always are;
// bytes that are not UTF-8 give an empty result.
std::string tidy_text(std::string_view text, std::size_t limit);

// The main window's title for a title a page asks for: the tidied text followed
// by " – Korvexa", or "Korvexa" alone when that text is empty or already is
// the product name.
std::string window_title_for(std::string_view page_title);

}  // namespace kx
