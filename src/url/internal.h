#pragma once

// Helpers shared by the parser, the host parser and the serialisers. Not part of the API.

#include <string>
#include <string_view>

#include "common/utf8.h"
#include "url/url.h"

namespace kx::url::detail {

constexpr bool is_ascii_alpha(int c) {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
constexpr bool is_ascii_digit(int c) {
  return c >= '0' && c <= '9';
}
constexpr bool is_ascii_hex_digit(int c) {
  return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
constexpr bool is_ascii_alphanumeric(int c) {
  return is_ascii_alpha(c) || is_ascii_digit(c);
}
constexpr char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c;
}
constexpr int hex_value(int c) {
  return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// Input that is not well-formed UTF-8 is first decoded as the Encoding Standard
// does it: every maximal ill-formed subsequence becomes U+FFFD.
using unicode::is_valid_utf8;
using unicode::to_valid_utf8;

// Appends `in` to `out`, percent-encoding every byte of a code point in `set`.
// `in` must be valid UTF-8; since every set holds all non-ASCII code points, this
// works byte by byte.
void append_percent_encoded(std::string& out, std::string_view in, EncodeSet set,
                            bool space_as_plus = false);
void append_percent_encoded_byte(std::string& out, unsigned char byte, EncodeSet set);

class Uts46;

// The URL Standard's domain to ASCII. A domain that needs IDNA processing fails when `uts46`
// is nullptr (no ICU in this process); an ASCII one needs none.
Result<std::string> domain_to_ascii(std::string_view domain, const Uts46* uts46);

}  // namespace kx::url::detail
