#pragma once

// Texts a page hands to the desktop (window titles, notifications) are tidied
// first: the desktop shows them outside the page, where control characters and
// very long texts have no business.

#include <cstddef>
#include <string>
#include <string_view>

namespace kx::shell {

inline constexpr std::size_t kTitleLimit = 120;
inline constexpr std::size_t kBodyLimit = 300;

// The text tidy rule: control characters out (U+0000 to U+001F and U+007F to
// U+009F, the line feed kept), white space trimmed from both ends, and a text
// of more than `limit` characters (scalar values) cut to limit - 1 of them
// followed by "…". `text` is UTF-8, as decoded command arguments always are;
// bytes that are not UTF-8 give an empty result.
std::string tidy_text(std::string_view text, std::size_t limit);

// The longest run of blank or invisible characters a title keeps; a longer one
// becomes a single space (or nothing, when none of it is white space).
inline constexpr std::size_t kTitleBlankRun = 3;

// A title is one line whose end the desktop shows: tidy_text's rule, and each
// line break with the white space around it becomes one space; direction
// overrides (which reorder letters against their nature, "exe.PDF") go, and
// embeddings and isolates are balanced, so that nothing after the title is
// turned around; runs of blank or invisible characters longer than
// kTitleBlankRun are shortened, and a title with nothing visible is empty.
std::string tidy_title(std::string_view text, std::size_t limit);

// The main window's title for a title a page asks for: the tidied title followed
// by " – Korvexa", or "Korvexa" alone when that text is empty or already is
// the product name.
std::string window_title_for(std::string_view page_title);

}  // namespace kx::shell
