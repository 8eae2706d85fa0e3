/*
 * Maps each EncodeSet to a 128-entry table of the ASCII bytes it escapes, built at compile time by
 * adding characters to a smaller set, and uses those tables to percent-encode and decode text. Any
 * byte at 0x80 or above is always escaped, so valid UTF-8 is encoded byte by byte without decoding
 * code points. percent_encode first repairs ill-formed UTF-8, percent_decode leaves malformed
 * escapes as literal text, and form_urlencode joins pairs with both sides in the widest set and
 * spaces written as '+'.
 */
#include <array>

#include "url/internal.h"
#include "url/url.h"

namespace kx::url {
namespace {

using AsciiTable = std::array<bool, 128>;

// Each table is a superset of the one it extends: kUserinfo holds everything in kPath, which holds
// everything in kQuery.
constexpr AsciiTable with(AsciiTable table, std::string_view chars) {
  for (char c : chars) table[static_cast<unsigned char>(c)] = true;
  return table;
}

constexpr AsciiTable c0_control_table() {
  AsciiTable t{};
  for (int c = 0; c < 0x20; ++c) t[c] = true;
  t[0x7F] = true;  // the sets hold every code point above U+007E
  return t;
}

constexpr AsciiTable kC0Control = c0_control_table();
constexpr AsciiTable kFragment = with(kC0Control, " \"<>`");
constexpr AsciiTable kQuery = with(kC0Control, " \"#<>");
constexpr AsciiTable kSpecialQuery = with(kQuery, "'");
constexpr AsciiTable kPath = with(kQuery, "?^`{}");
constexpr AsciiTable kUserinfo = with(kPath, "/:;=@[\\]|");
constexpr AsciiTable kComponent = with(kUserinfo, "$%&+,");
constexpr AsciiTable kFormUrlencoded = with(kComponent, "!'()~");

constexpr const AsciiTable& table_for(EncodeSet set) {
  switch (set) {
    case EncodeSet::C0Control:
      return kC0Control;
    case EncodeSet::Fragment:
      return kFragment;
    case EncodeSet::Query:
      return kQuery;
    case EncodeSet::SpecialQuery:
      return kSpecialQuery;
    case EncodeSet::Path:
      return kPath;
    case EncodeSet::Userinfo:
      return kUserinfo;
    case EncodeSet::Component:
      return kComponent;
    case EncodeSet::FormUrlencoded:
      return kFormUrlencoded;
  }
  // Reached only for a value outside the enumerators.
  return kC0Control;
}

constexpr char kHexUpper[] = "0123456789ABCDEF";

}  // namespace

// The check above 0x7E comes first, so the table is only indexed from 0 to 0x7E.
bool in_encode_set(char32_t c, EncodeSet set) {
  return c > 0x7E || table_for(set)[c];
}

namespace detail {

// 'a' is copied as it is, while 0xC3 becomes "%C3" in uppercase hex.
void append_percent_encoded_byte(std::string& out, unsigned char byte, EncodeSet set) {
  if (byte < 0x80 && !table_for(set)[byte]) {
    out.push_back(static_cast<char>(byte));
    return;
  }
  out.push_back('%');
  out.push_back(kHexUpper[byte >> 4]);
  out.push_back(kHexUpper[byte & 0xF]);
}

void append_percent_encoded(std::string& out, std::string_view in, EncodeSet set,
                            bool space_as_plus) {
  const AsciiTable& table = table_for(set);
  std::size_t run = 0;  // start of the pending run of bytes that stay as they are
  for (std::size_t i = 0; i < in.size(); ++i) {
    const auto byte = static_cast<unsigned char>(in[i]);
    if (byte < 0x80 && !table[byte]) continue;
    // Copies the whole pending run of unchanged bytes in one append rather than byte by byte.
    out.append(in.substr(run, i - run));
    run = i + 1;
    if (space_as_plus && byte == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHexUpper[byte >> 4]);
      out.push_back(kHexUpper[byte & 0xF]);
    }
  }
  out.append(in.substr(run));
}

}  // namespace detail

std::string percent_encode(std::string_view input, EncodeSet set, bool space_as_plus) {
  std::string out;
  out.reserve(input.size());
  if (detail::is_valid_utf8(input)) {
    detail::append_percent_encoded(out, input, set, space_as_plus);
  } else {
    detail::append_percent_encoded(out, detail::to_valid_utf8(input), set, space_as_plus);
  }
  return out;
}

// An escape needs two hex digits after the '%': "%41" becomes "A", while "%4" and "%zz" stay as
// they are.
std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    const char c = input[i];
    if (c == '%' && i + 2 < input.size() && detail::is_ascii_hex_digit(input[i + 1]) &&
        detail::is_ascii_hex_digit(input[i + 2])) {
      out.push_back(static_cast<char>(detail::hex_value(input[i + 1]) * 16 +
                                      detail::hex_value(input[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Pairs are joined with '&' and never start with one. An empty list gives an empty string.
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  bool first = true;
  for (const auto& [name, value] : pairs) {
    if (!first) out.push_back('&');
    first = false;
    out += percent_encode(name, EncodeSet::FormUrlencoded, true);
    out.push_back('=');
    out += percent_encode(value, EncodeSet::FormUrlencoded, true);
  }
  return out;
}

}  // namespace kx::url
