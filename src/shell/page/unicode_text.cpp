/*
 * Classifies code points for the text rules: white space, line breaks, invisible characters and
 * bidirectional controls, plus a trim by white space. Every test compares against fixed code
 * points, so no result depends on the locale.
 */
#include "shell/page/unicode_text.h"

namespace kx::unicode {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Returns a view into `text`, so the caller's string must outlive it. An all-white text gives an
// empty view.
std::u32string_view trim_white_space(std::u32string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_white_space(text[begin])) ++begin;
  while (end > begin && is_white_space(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool is_line_break(char32_t c) {
  // Tab and space are white space but not line breaks, so join_lines keeps a run of them as it is.
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool is_invisible(char32_t c) {
  // Default_Ignorable_Code_Point (DerivedCoreProperties.txt), less the
  // bidirectional controls, which have rules of their own.
  if (c == 0x00AD || c == 0x034F || c == 0x061C || c == 0x115F || c == 0x1160 || c == 0x17B4 ||
      c == 0x17B5 || c == 0x3164 || c == 0xFEFF || c == 0xFFA0) {
    return true;
  }
  if ((c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200F) ||
      (c >= 0x2060 && c <= 0x2065) || (c >= 0x206A && c <= 0x206F) ||
      (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFFF0 && c <= 0xFFF8) ||
      (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A) ||
      (c >= 0xE0000 && c <= 0xE0FFF)) {
    return true;
  }
  // Letters that fonts draw as nothing but space.
  return c == 0x2800 || c == 0x1D159;
}

// Marks such as U+200E and U+061C are None here; is_invisible covers them.
BidiControl bidi_control(char32_t c) {
  switch (c) {
    case 0x202A:  // LRE
    case 0x202B:  // RLE
      return BidiControl::Embedding;
    case 0x202D:  // LRO
    case 0x202E:  // RLO
      return BidiControl::Override;
    case 0x202C:
      return BidiControl::PopFormatting;
    case 0x2066:  // LRI
    case 0x2067:  // RLI
    case 0x2068:  // FSI
      return BidiControl::Isolate;
    case 0x2069:
      return BidiControl::PopIsolate;
    default:
      return BidiControl::None;
  }
}

}  // namespace kx::unicode
