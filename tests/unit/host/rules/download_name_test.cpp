#include "host/rules/download_name.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kx::host {
namespace {

namespace fs = std::filesystem;

std::string repeat(std::string_view piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

struct NameCase {
  std::string suggested;
  std::string safe;
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << '"' << c.suggested << '"';
}

class SafeName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SafeName, Table) {
  const NameCase& c = GetParam();
  const std::string safe = safe_download_name(c.suggested);
  EXPECT_EQ(safe, c.safe);
  EXPECT_LE(safe.size(), kMaxFileNameBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SafeName,
    ::testing::Values(
        // Ordinary names stay as they are.
        NameCase{"jaaroverzicht.csv", "jaaroverzicht.csv"},
        NameCase{"factuur 7.pdf", "factuur 7.pdf"},
        NameCase{"Überweisung €.pdf", "Überweisung €.pdf"},
        // A name never leaves the folder or names another one.
        NameCase{"../x", "_x"}, NameCase{"/etc/x", "_etc_x"},
        NameCase{"..\\..\\boot.ini", "_.._boot.ini"}, NameCase{"a/b\\c.txt", "a_b_c.txt"},
        // Never hidden, never "." or "..", never empty.
        NameCase{".bashrc", "bashrc"}, NameCase{". . .profile", "profile"},
        NameCase{".", "download"}, NameCase{"..", "download"}, NameCase{"....", "download"},
        NameCase{"", "download"}, NameCase{"   ", "download"},
        NameCase{"rapport.pdf  ", "rapport.pdf"},
        // Controls break every list the name is shown in.
        NameCase{"a\tb\nc\rd.txt", "a_b_c_d.txt"}, NameCase{std::string("a\0b", 3), "a_b"},
        NameCase{"del\x7f.txt", "del_.txt"}, NameCase{"c1\u0085.txt", "c1_.txt"},
        NameCase{"line\u2028break", "line_break"},
        // Reordering characters are dropped: the name reads as it is stored.
        NameCase{"factuur\u202Efdp.exe", "factuurfdp.exe"},
        NameCase{"\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069x\u200E\u200F\u061C.txt",
                 "x.txt"},
        NameCase{"\u202E", "download"}, NameCase{"\u202E.bashrc", "bashrc"},
        // Bytes that are no UTF-8 become U+FFFD.
        NameCase{"a\xff\xfe.txt", "a\uFFFD\uFFFD.txt"}, NameCase{"\xc0\xaf", "\uFFFD\uFFFD"},
        // Too long: cut in the stem, on a character boundary, the extension kept.
        NameCase{repeat("a", 300), repeat("a", 255)},
        NameCase{repeat("a", 296) + ".pdf", repeat("a", 251) + ".pdf"},
        NameCase{repeat("é", 150) + ".pdf", repeat("é", 125) + ".pdf"},
        NameCase{repeat("😀", 70) + ".tar.gz", repeat("😀", 62) + ".tar.gz"},
        // A long "extension" is no extension: the name is simply cut.
        NameCase{"a." + repeat("b", 300), "a." + repeat("b", 253)}));

struct NumberCase {
  std::string name;
  unsigned n;
  std::size_t max_bytes;
  std::string numbered;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
  *os << c.name << " #" << c.n;
}

class NumberedName : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberedName, Table) {
  const NumberCase& c = GetParam();
  const std::string numbered = numbered_download_name(c.name, c.n, c.max_bytes);
  EXPECT_EQ(numbered, c.numbered);
  EXPECT_LE(numbered.size(), c.max_bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NumberedName,
    ::testing::Values(
        // The number goes before the extension, as browsers put it.
        NumberCase{"rapport.pdf", 0, 255, "rapport.pdf"},
        NumberCase{"rapport.pdf", 1, 255, "rapport (1).pdf"},
        NumberCase{"rapport.pdf", 42, 255, "rapport (42).pdf"},
        NumberCase{"README", 3, 255, "README (3)"},
        // ".tar.gz" is one extension; a name that is only "tar.gz" has "gz".
        NumberCase{"backup.tar.gz", 1, 255, "backup (1).tar.gz"},
        NumberCase{"BACKUP.TAR.XZ", 2, 255, "BACKUP (2).TAR.XZ"},
        NumberCase{"tar.gz", 1, 255, "tar (1).gz"},
        // What follows the last dot is no extension when it holds a space or is
        // empty.
        NumberCase{"versie 1.0 definitief", 1, 255, "versie 1.0 definitief (1)"},
        NumberCase{"rapport.", 1, 255, "rapport. (1)"},
        // The number and the extension always fit: the stem gives way.
        NumberCase{repeat("a", 251) + ".pdf", 12, 255, repeat("a", 246) + " (12).pdf"},
        NumberCase{repeat("é", 125) + ".txt", 1, 255, repeat("é", 123) + " (1).txt"},
        NumberCase{repeat("a", 200) + ".pdf", 0, 143, repeat("a", 139) + ".pdf"},
        NumberCase{"abc.def", 1, 8, "abc. (1)"}));

}  // namespace
}  // namespace kx::host
