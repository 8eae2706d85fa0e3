#pragma once

// Character classes for the text rules (path check, text tidy). The rules work on
// scalar values; decode_utf8 and encode_utf8 come from the shared UTF-8 module.

#include <string_view>

#include "common/utf8.h"

namespace kx::unicode {

// Unicode White_Space.
bool is_white_space(char32_t c);
// C0 and C1 control characters: U+0000 to U+001F and U+007F to U+009F.
bool is_control(char32_t c);

std::u32string_view trim_white_space(std::u32string_view text);

}  // namespace kx::unicode
