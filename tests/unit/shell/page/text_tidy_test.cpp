#include "shell/page/text_tidy.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/page/notification_rules.h"

namespace kx::shell {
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

// Escapes for the table below, by name.
const std::string LRE = "\u202A", RLE = "\u202B", PDF = "\u202C", LRO = "\u202D", RLO = "\u202E",
                  LRI = "\u2066", RLI = "\u2067", FSI = "\u2068", PDI = "\u2069", ZWSP = "\u200B",
                  ZWJ = "\u200D", BOM = "\uFEFF", HANGUL_FILLER = "\u3164",
                  BRAILLE_BLANK = "\u2800", NBSP = "\u00A0", EM_SPACE = "\u2003", LS = "\u2028",
                  NEL = "\xC2\x85";

TEST(TidyTitle, Table) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      // One line: a line break and the white space around it become one space.
      {"regel 1\nregel 2", "regel 1 regel 2"},
      {"regel 1 \r\n  regel 2", "regel 1 regel 2"},
      {"a\rb\vc\fd" + NEL + "e" + LS + "f\u2029g", "a b c d e f g"},
      {"a\n\n\nb", "a b"},
      {"\nAangifte\n", "Aangifte"},
      // Tabs and other controls still go without a trace, as in every text.
      {"Btw\taangifte\r Q3", "Btwaangifte Q3"},
      // Overrides turn letters around against their nature: they go, with
      // the pops that close them.
      {"Factuur " + RLO + "exe.PDF", "Factuur exe.PDF"},
      {"Factuur " + RLO + "exe" + PDF + ".PDF", "Factuur exe.PDF"},
      {LRO + "a" + RLO + "b" + PDF + "c" + PDF + "d", "abcd"},
      // Embeddings and isolates that a text needs stay, balanced.
      {"Klant " + RLI + "\u05E9\u05DC\u05D5\u05DD" + PDI + " 2024",
       "Klant " + RLI + "\u05E9\u05DC\u05D5\u05DD" + PDI + " 2024"},
      {"a" + RLE + "b" + PDF + "c", "a" + RLE + "b" + PDF + "c"},
      {"a" + RLE + "b", "a" + RLE + "b" + PDF},
      {"a" + RLI + "b" + FSI + "c", "a" + RLI + "b" + FSI + "c" + PDI + PDI},
      {"a" + LRI + "b" + RLE + "c" + LRE + "d",
       "a" + LRI + "b" + RLE + "c" + LRE + "d" + PDF + PDF + PDI},
      // Closers without an opener go; a pop of an isolate closes the
      // embeddings inside it; a formatting pop cannot close an isolate.
      {PDF + "a" + PDI + "b", "ab"},
      {"a" + RLI + "b" + RLE + "c" + PDI + "d", "a" + RLI + "b" + RLE + "c" + PDF + PDI + "d"},
      {"a" + RLI + "b" + PDF + "c" + PDI, "a" + RLI + "bc" + PDI},
      {"a" + RLE + "b" + PDI + "c", "a" + RLE + "bc" + PDF},
      // Runs of blank or invisible characters: a few stay, more shrink to a
      // space, or to nothing when none of them is white space.
      {"a   b", "a   b"},
      {"a" + repeat(" ", 40) + "b", "a b"},
      {"a" + repeat(NBSP, 4) + "b", "a b"},
      {"a" + repeat(EM_SPACE + ZWSP, 30) + "b", "a b"},
      {"a" + repeat(ZWSP, 3) + "b", "a" + repeat(ZWSP, 3) + "b"},
      {"a" + repeat(ZWSP, 4) + "b", "ab"},
      {"a" + repeat(BOM + HANGUL_FILLER + BRAILLE_BLANK, 10) + "b", "ab"},
      // Direction controls inside a run neither end it nor go with it.
      {"a" + repeat(" ", 4) + RLI + repeat(" ", 4) + "b" + PDI, "a " + RLI + "b" + PDI},
      // A family emoji keeps its joiners.
      {"\U0001F468" + ZWJ + "\U0001F469" + ZWJ + "\U0001F467",
       "\U0001F468" + ZWJ + "\U0001F469" + ZWJ + "\U0001F467"},
      // Invisible characters are trimmed like white space.
      {ZWSP + " Aangifte" + BOM, "Aangifte"},
      {repeat(ZWSP, 2) + RLI + PDI + HANGUL_FILLER, ""},
      // Padding cannot push the end out: runs shrink before the text is cut,
      // and an isolate the cut leaves open is closed.
      {"Factuur" + repeat(ZWSP, 500) + ".pdf", "Factuur.pdf"},
      {repeat("a", 10) + RLI + repeat("b", 200),
       repeat("a", 10) + RLI + repeat("b", 8) + kEllipsis + PDI},
      {"a\xFF", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tidy_title(c.text, 20), c.expected) << "input: " << c.text;
    // A notification's title is tidied alike (it is cut only at a greater length).
    if (c.expected.find(kEllipsis) == std::string::npos) {
      EXPECT_EQ(notification_text(c.text, std::nullopt).title, c.expected) << "input: " << c.text;
    }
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
      {"Aan\tgifte\r\n2024", "Aangifte 2024" + suffix},
      // Nothing visible is no title.
      {"\xE2\x80\x8B\xE2\x80\x8B\xE2\x81\xA7\xE2\x81\xA9", "Korvexa"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window_title_for(c.page_title), c.expected) << "input: " << c.page_title;
  }
}

}  // namespace
}  // namespace kx::shell
