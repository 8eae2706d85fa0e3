#pragma once

// Small UTF-8 helpers for the text rules (path check, text tidy).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::unicode {

// Decodes UTF-8 into scalar values; nothing when the bytes are not valid UTF-8.
std::optional<std::u32string> decode_utf8(std::string_view bytes);
std::string encode_utf8(std::u32string_view text);

// Unicode White_Space.
bool is_white_space(char32_t c);
// C0 and C1 control characters: U+0000 to U+001F and U+007F to U+009F.
bool is_control(char32_t c);

std::u32string_view trim_white_space(std::u32string_view text);

}  // namespace kx::unicode
