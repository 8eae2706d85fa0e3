#include "common/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using kx::unicode::decode_utf8;
using kx::unicode::encode_utf8;
using kx::unicode::is_valid_utf8;
using kx::unicode::to_valid_utf8;

constexpr const char* R = "\xEF\xBF\xBD";  // U+FFFD

std::string hex(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const auto b = static_cast<unsigned char>(c);
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

// Every input is checked by all three readers: well-formed input decodes to
// `scalars` and is copied unchanged; ill-formed input is refused by the strict
// decoder and gets one U+FFFD per maximal ill-formed subpart.
TEST(Utf8, ReadersAgreeOnWellFormedAndIllFormedInput) {
  const struct {
    std::string bytes;
    std::optional<std::u32string> scalars;  // nothing: ill-formed
    std::string replaced;                   // to_valid_utf8 of ill-formed input
  } cases[] = {
      {"", U"", ""},
      {"plain ASCII\x7F", U"plain ASCII\x7F", ""},
      {std::string("a\0b", 3), std::u32string(U"a\0b", 3), ""},
      // Each length at both ends of its range, and the values around the surrogates.
      {"\xC2\x80\xDF\xBF", U"\u0080\u07FF", ""},
      {"\xE0\xA0\x80\xEF\xBF\xBF", U"\u0800\uFFFF", ""},
      {"\xED\x9F\xBF\xEE\x80\x80", U"\uD7FF\uE000", ""},
      {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", U"\U00010000\U0010FFFF", ""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", U"caf\u00E9 \u20AC \U0001F600", ""},
      {"\xEF\xBB\xBFx", U"\uFEFFx", ""},  // a byte order mark is text like any other
      // Overlong forms: the lead byte (C0, C1) or the second byte already breaks them.
      {"\xC0\xAF", std::nullopt, std::string(R) + R},
      {"\xC1\xBF", std::nullopt, std::string(R) + R},
      {"\xE0\x80\xAF", std::nullopt, std::string(R) + R + R},
      {"\xE0\x9F\xBF", std::nullopt, std::string(R) + R + R},
      {"\xF0\x8F\xBF\xBF", std::nullopt, std::string(R) + R + R + R},
      // Surrogates, alone and as a pair.
      {"\xED\xA0\x80z", std::nullopt, std::string(R) + R + R + "z"},
      {"\xED\xA0\xBD\xED\xB8\x80", std::nullopt, std::string(R) + R + R + R + R + R},
      // Above U+10FFFF, and lead bytes that never start a sequence.
      {"\xF4\x90\x80\x80", std::nullopt, std::string(R) + R + R + R},
      {"\xF5\x80\x80\x80", std::nullopt, std::string(R) + R + R + R},
      {"\xF8\x88\x80\x80\x80", std::nullopt, std::string(R) + R + R + R + R},
      {"a\xFE\xFFz", std::nullopt, std::string("a") + R + R + "z"},
      // Truncated: the well-formed start of a sequence is one subpart, however long.
      {"\xC3", std::nullopt, R},
      {"\xE2\x82", std::nullopt, R},
      {"\xF0\x9F\x98", std::nullopt, R},
      {"\xE2\x82z\xF0\x9F\x98\x80", std::nullopt, std::string(R) + "z\xF0\x9F\x98\x80"},
      {"\xF0\x9F\x98\xE2\x82\xAC", std::nullopt, std::string(R) + "\xE2\x82\xAC"},
      // Continuation bytes without a lead byte, each its own subpart.
      {"\x80\xBF", std::nullopt, std::string(R) + R},
      {"\xC3\xA9\xA9", std::nullopt, std::string("\xC3\xA9") + R},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(hex(c.bytes));
    const bool well_formed = c.scalars.has_value();
    EXPECT_EQ(is_valid_utf8(c.bytes), well_formed);
    EXPECT_EQ(decode_utf8(c.bytes), c.scalars);
    EXPECT_EQ(to_valid_utf8(c.bytes), well_formed ? c.bytes : c.replaced);
    if (well_formed) {
      EXPECT_EQ(encode_utf8(*c.scalars), c.bytes);
    }
  }
}

TEST(Utf8, EncodingWritesNoScalarValueAsReplacement) {
  const struct {
    std::u32string text;
    std::string bytes;
  } cases[] = {
      {std::u32string{0xD800}, R},
      {std::u32string{U'a', 0xDFFF, U'b'}, std::string("a") + R + "b"},
      {std::u32string{0x110000}, R},
      {std::u32string{0x7FFFFFFF}, R},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_utf8(c.text), c.bytes) << hex(c.bytes);
  }
}

// Decoding and encoding are inverse on every scalar value, and only surrogates
// and values above U+10FFFF have no encoding of their own.
TEST(Utf8, EveryScalarValueRoundTrips) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string bytes = encode_utf8(std::u32string(1, c));
    ASSERT_TRUE(is_valid_utf8(bytes)) << std::hex << static_cast<unsigned>(c);
    ASSERT_EQ(decode_utf8(bytes), std::u32string(1, c)) << std::hex << static_cast<unsigned>(c);
  }
}

}  // namespace
