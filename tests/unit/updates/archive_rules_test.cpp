/*
 * Checks the archive rules without any archive. entry_components turns an entry name into path
 * parts or refuses it. link_stays_inside judges a link target from the link's own parts,
 * unpacked_permissions derives the mode given to what is unpacked, and EntryLedger refuses names
 * that clash with earlier entries. Each test walks a table of cases and tags every failure with
 * its case, so one bad case does not hide the others.
 */
#include "updates/archive_rules.h"

#include <gtest/gtest.h>

namespace kx::updates {
namespace {

using Parts = std::vector<std::string>;

// Empty, "." and repeated slashes drop out, so "./" and "." give no parts at all. Any part that is
// exactly ".." is refused, while "..a" and "..." pass as plain names.
TEST(ArchiveRules, EntryNames) {
  struct Case {
    std::string name;
    std::optional<Parts> parts;  // nullopt: refused
  };
  const Case cases[] = {
      {"a/b.exe", Parts{"a", "b.exe"}},
      {"./a//b/", Parts{"a", "b"}},
      {"./", Parts{}},
      {".", Parts{}},
      {"a/./b", Parts{"a", "b"}},
      {"..a/b..", Parts{"..a", "b.."}},
      {"...", Parts{"..."}},
      {"", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"//x", std::nullopt},
      {"..", std::nullopt},
      {"../x", std::nullopt},
      {"a/../../x", std::nullopt},
      {"a/..", std::nullopt},
      {"a/../b", std::nullopt},  // harmless, but nothing needs it
  };
  for (const auto& c : cases) {
    auto parts = entry_components(c.name);
    EXPECT_EQ(parts.ok(), c.parts.has_value()) << c.name;
    // Parts are compared only when both sides expect some; a disagreement on ok() has already
    // failed above.
    if (parts && c.parts) {
      EXPECT_EQ(*parts, *c.parts) << c.name;
    }
  }
}

// The link's parts end with its own name, so the target resolves from the folder that holds it:
// "../lib/helper" from bin/helper climbs to the top, then enters lib.
TEST(ArchiveRules, LinkTargets) {
  struct Case {
    Parts link;
    std::string target;
    bool inside;
  };
  const Case cases[] = {
      {{"lib", "libx.so.1"}, "libx.so.1.2", true},
      {{"bin", "helper"}, "../lib/helper", true},
      {{"a", "b", "c"}, "../../x/y", true},
      {{"a", "b", "c"}, "./../.././x", true},
      {{"a", "up"}, "..", true},  // the top of what is unpacked: still inside
      {{"top"}, "bin", true},
      {{"top"}, "..", false},
      {{"lib", "x"}, "../..", false},
      {{"lib", "x"}, "../../etc/passwd", false},
      {{"lib", "x"}, "/etc/passwd", false},
      {{"lib", "x"}, "", false},
      // A ".." after a name would step back out of wherever that name leads.
      {{"lib", "x"}, "sub/../y", false},
      {{"a", "b", "c"}, "../d/../../x", false},
      // Lexically inside; but were a/b/up a link to the top, two levels above it.
      {{"escape"}, "a/b/up/../../x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(link_stays_inside(c.link, c.target), c.inside)
        << join_components(c.link) << " -> " << c.target;
  }
}

// With true the owner gains 0700, with false 0600. Set-id and sticky bits go, and all other bits
// stay: 0555 with true gives 0755.
TEST(ArchiveRules, OwnerCanAlwaysEnterAndRemove) {
  EXPECT_EQ(unpacked_permissions(0000, true), 0700u);
  EXPECT_EQ(unpacked_permissions(0555, true), 0755u);
  EXPECT_EQ(unpacked_permissions(04755, false), 0755u);  // no set-id
  EXPECT_EQ(unpacked_permissions(01777, true), 0777u);   // no sticky bit
  EXPECT_EQ(unpacked_permissions(0000, false), 0600u);
  EXPECT_EQ(unpacked_permissions(0744, false), 0744u);
}

TEST(ArchiveRules, LedgerRefusesNamesGivenTwiceOrUsedAsFileAndFolder) {
  struct Entry {
    std::string name;
    bool folder;
  };
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    bool last_refused;
  };
  const Case cases[] = {
      {"file twice", {{"setup.exe", false}, {"setup.exe", false}}, true},
      {"file then folder", {{"setup.exe", false}, {"setup.exe", true}}, true},
      {"folder twice", {{"a", true}, {"a", true}}, true},
      {"file then a child of it", {{"a", false}, {"a/b", false}}, true},
      {"child, then its folder as a file", {{"a/b", false}, {"a", false}}, true},
      {"child, then its folder", {{"a/b", false}, {"a", true}}, false},
      {"folder then child", {{"a", true}, {"a/b", false}}, false},
      {"siblings", {{"a/b", false}, {"a/c", false}}, false},
      {"a deeper file through a file", {{"a/b", false}, {"a/b/c/d", false}}, true},
  };
  // Each case starts from an empty ledger, so names from earlier cases never clash.
  for (const auto& c : cases) {
    EntryLedger ledger;
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      auto parts = entry_components(c.entries[i].name);
      ASSERT_TRUE(parts);
      auto added = ledger.add(*parts, c.entries[i].folder);
      const bool last = i + 1 == c.entries.size();
      // Every entry but the last must be accepted; the last is refused only where the case says
      // so.
      EXPECT_EQ(!added, last && c.last_refused) << c.what << ": entry " << i;
    }
  }
}

}  // namespace
}  // namespace kx::updates
