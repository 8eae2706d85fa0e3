#include "common/utf8.h"

namespace kx::unicode {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Step {
  bool well_formed = false;
  char32_t scalar = 0;
  // The sequence's length when well-formed; otherwise the length of the maximal
  // ill-formed subpart (at least 1), the bytes one U+FFFD stands for.
  std::size_t length = 0;
};

// Reads the sequence at `at` (< in.size()). The ranges allowed for the second
// byte after E0, ED, F0 and F4 are what rule out overlong forms, surrogates and
// values above U+10FFFF, so a byte that breaks a sequence ends it right there.
Step step(std::string_view in, std::size_t at) {
  const auto byte = [&](std::size_t k) -> unsigned {
    return k < in.size() ? static_cast<unsigned char>(in[k]) : 0x100u;
  };
  const unsigned b0 = byte(at);
  if (b0 < 0x80) return {true, b0, 1};
  std::size_t needed = 0;
  char32_t value = 0;
  unsigned lower = 0x80;
  unsigned upper = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    needed = 1;
    value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    needed = 2;
    value = b0 & 0x0F;
    if (b0 == 0xE0) lower = 0xA0;
    if (b0 == 0xED) upper = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    needed = 3;
    value = b0 & 0x07;
    if (b0 == 0xF0) lower = 0x90;
    if (b0 == 0xF4) upper = 0x8F;
  } else {
    return {false, 0, 1};
  }
  for (std::size_t k = 1; k <= needed; ++k) {
    const unsigned b = byte(at + k);
    if (b < lower || b > upper) return {false, 0, k};
    value = (value << 6) | (b & 0x3F);
    lower = 0x80;
    upper = 0xBF;
  }
  return {true, value, needed + 1};
}

void append_utf8(std::string& out, char32_t c) {
  if (c >= 0xD800 && (c <= 0xDFFF || c > 0x10FFFF)) {
    out += kReplacement;
  } else if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Runs of ASCII are the common case (URLs); skip them without the table logic.
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
    if (i == bytes.size()) break;
    const Step s = step(bytes, i);
    if (!s.well_formed) return false;
    i += s.length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 8);
  std::size_t i = 0;
  while (i < bytes.size()) {
    const Step s = step(bytes, i);
    if (s.well_formed) {
      out.append(bytes.substr(i, s.length));
    } else {
      out += kReplacement;
    }
    i += s.length;
  }
  return out;
}

std::optional<std::u32string> decode_utf8(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const Step s = step(bytes, i);
    if (!s.well_formed) return std::nullopt;
    out.push_back(s.scalar);
    i += s.length;
  }
  return out;
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : text) append_utf8(out, c);
  return out;
}

bool is_control(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

}  // namespace kx::unicode
