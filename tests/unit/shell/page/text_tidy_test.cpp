#include "shell/page/text_tidy.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

using namespace std::string_literals;

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

const std::string kEllipsis = "\xE2\x80\xA6";

TEST(TextTidy, Table) {
  const struct {
    std::string text;
    std::size_t limit;
    std::string expected;
  } cases[] = {
      {"Aangifte 2024", 120, "Aangifte 2024"},
      {repeat("a", 130), 120, repeat("a", 119) + kEllipsis},
      {repeat("a", 120), 120, repeat("a", 120)},
      {repeat("a", 121), 120, repeat("a", 119) + kEllipsis},
      // Counted in characters, not bytes: 120 two-byte letters fit.
      {repeat("\xC3\xA9", 120), 120, repeat("\xC3\xA9", 120)},
      {repeat("\xF0\x9F\x98\x80", 121), 120, repeat("\xF0\x9F\x98\x80", 119) + kEllipsis},
      {repeat("b", 400), 300, repeat("b", 299) + kEllipsis},
      // Controls go and the text joins up; the line feed stays inside.
      {"Aan\tgifte\r 2024", 120, "Aangifte 2024"},
      {"regel 1\nregel 2", 120, "regel 1\nregel 2"},
      // The string literal's own length: the NUL is inside the text, not its end.
      {"a\0b\x1B"
       "c\x7F"
       "d\xC2\x85"
       "e\xC2\x9F"
       "f"s,
       120, "abcdef"},
      {"a\xC2\xA0"
       "b",
       120,
       "a\xC2\xA0"
       "b"},  // U+00A0 is no control
      // Trimmed after the controls are gone, line feeds and Unicode blanks included.
      {"\n \t Aangifte \r\n\xE3\x80\x80", 120, "Aangifte"},
      {"\x01 x", 120, "x"},
      {"   ", 120, ""},
      {"\t\r\n\xC2\xA0", 120, ""},
      {"", 120, ""},
      {"Korvexa", 120, "Korvexa"},
      // Trimming comes before counting, and nothing is trimmed after cutting.
      {"  " + repeat("a", 120) + "  ", 120, repeat("a", 120)},
      {repeat("a", 118) + " bcd", 120, repeat("a", 118) + " " + kEllipsis},
      // Not UTF-8.
      {"a\xFF"
       "b",
       120, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tidy_text(c.text, c.limit), c.expected) << "input: " << c.text;
  }
}

TEST(WindowTitle, AddsTheProductNameUnlessThereIsNothingElse) {
  const std::string suffix = " \xE2\x80\x93 Korvexa";
  const struct {
    std::string page_title;
    std::string expected;
  } cases[] = {
      {"Aangifte 2024", "Aangifte 2024" + suffix},
      {"", "Korvexa"},
      {"  \t ", "Korvexa"},
      {"Korvexa", "Korvexa"},
      {" Korvexa\r", "Korvexa"},
      {"korvexa", "korvexa" + suffix},
      {repeat("x", 130), repeat("x", 119) + kEllipsis + suffix},
      {"Aan\tgifte\r\n2024", "Aangifte\n2024" + suffix},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window_title_for(c.page_title), c.expected) << "input: " << c.page_title;
  }
}

}  // namespace
}  // namespace kx
