#pragma once

// UTF-8 as the whole program reads and writes it: the URL parser, the shell's
// text rules and the names of downloaded files. One decoder, so "well-formed"
// means the same everywhere: no overlong forms, no surrogates, nothing above
// U+10FFFF, and one U+FFFD for each maximal ill-formed subpart, which is how the
// Encoding Standard's decoder (and with it the URL Standard) counts them.

#include <optional>
#include <string>
#include <string_view>

namespace kx::unicode {

// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// `bytes` with every maximal ill-formed subpart replaced by one U+FFFD; well-formed
// text, a byte order mark included, is copied as it is.
std::string to_valid_utf8(std::string_view bytes);

// The scalar values of `bytes`; nothing when the bytes are not well-formed UTF-8.
std::optional<std::u32string> decode_utf8(std::string_view bytes);

// `text` as UTF-8. A value that is no scalar value (a surrogate, or above
// U+10FFFF) is written as U+FFFD, so the result is always well-formed.
std::string encode_utf8(std::u32string_view text);

// C0 and C1 control characters: U+0000 to U+001F and U+007F to U+009F.
bool is_control(char32_t c);

}  // namespace kx::unicode
