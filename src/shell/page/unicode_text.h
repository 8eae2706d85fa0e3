#pragma once

// Character classes for the text rules (path check, text tidy). The rules work on
// scalar values; decode_utf8, encode_utf8 and is_control come from the shared
// UTF-8 module.

#include <string_view>

#include "common/utf8.h"

namespace kx::unicode {

// Unicode White_Space.
bool is_white_space(char32_t c);

std::u32string_view trim_white_space(std::u32string_view text);

// Characters that end a line: LF, VT, FF, CR, NEL, LINE and PARAGRAPH SEPARATOR.
bool is_line_break(char32_t c);

// Characters that show nothing, bidirectional controls aside: Unicode's
// Default_Ignorable_Code_Point (zero-width spaces and joiners, word joiner,
// byte order mark, soft hyphen, variation selectors, tags, ...) and the
// filler letters and the Braille blank that fonts draw as empty space.
bool is_invisible(char32_t c);

// The explicit bidirectional formatting characters, by what they open or close.
enum class BidiControl { None, Embedding, Override, Isolate, PopFormatting, PopIsolate };
BidiControl bidi_control(char32_t c);

}  // namespace kx::unicode
