/*
 * Checks the semver module. parse_semver must round-trip through to_string, and strip_leading_v
 * removes leading v's. compare_versions orders by precedence and then by build metadata, and
 * is_update decides when a candidate counts as an update.
 */
#include "updates/semver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx::updates {
namespace {

// Marks the test failed on bad input and returns a default Semver, so comparisons go on instead of
// dereferencing an empty result.
Semver v(const std::string& text) {
  auto parsed = parse_semver(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(Semver{});
}

TEST(Semver, ParsesAndWritesBackValidVersions) {
  // "+001" shows build metadata kept as text, leading zeros included, and 18446744073709551615,
  // the largest 64-bit unsigned value, still parses.
  for (std::string text :
       {"0.1.1", "1.2.3-alpha.1", "1.0.0-0.3.7", "1.0.0-x-y-z.--", "1.0.0+20130313144700",
        "1.0.0-beta+exp.sha.5114f85", "1.0.0+001", "18446744073709551615.0.0"}) {
    auto parsed = parse_semver(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(parsed->to_string(), text);
  }
}

TEST(Semver, RejectsInvalidVersions) {
  // Rejects leading zeros in numeric parts and numeric prerelease identifiers, an empty
  // prerelease, build or identifier, two plus signs, a trailing space, non-ASCII, a leading v or
  // minus, and a major one past the 64-bit limit.
  for (std::string text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "v1.2.3",
                           "1.2.3-", "1.2.3+", "1.2.3-01", "1.2.3-a..b", "1.2.3-a+b+c", "1.2.3 ",
                           "1.2.3-ä", "-1.2.3", "1.2.x", "18446744073709551616.0.0"}) {
    EXPECT_FALSE(parse_semver(text)) << text;
  }
}

TEST(Semver, StripsAnyNumberOfLeadingVs) {
  EXPECT_EQ(strip_leading_v("v0.2.0"), "0.2.0");
  EXPECT_EQ(strip_leading_v("vvv0.2.0"), "0.2.0");
  EXPECT_EQ(strip_leading_v("0.2.0"), "0.2.0");
  // Stripping repeats until no v is left, so input made only of v's becomes empty.
  EXPECT_EQ(strip_leading_v("vv"), "");
}

// Each list is in strictly ascending order.
TEST(Semver, OrdersByPrecedenceThenBuildMetadata) {
  // Numeric parts compare as numbers (1.9.0 < 1.10.0), and a prerelease sorts below its release.
  // Numeric prerelease identifiers compare by value even past 64 bits, as with 23 digits against
  // 24.
  const std::vector<std::vector<std::string>> chains = {
      // The Semantic Versioning 2.0.0 example chain.
      {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
       "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0"},
      {"1.9.0", "1.10.0", "1.11.0", "2.0.0", "2.1.0", "2.1.1"},
      // Build metadata decides only when all else is equal.
      {"1.0.0-rc.1+z", "1.0.0", "1.0.0+1", "1.0.0+2", "1.0.0+10", "1.0.0+a", "1.0.0+a.1",
       "1.0.1+0"},
      {"1.0.0-99999999999999999999999", "1.0.0-100000000000000000000000"},
  };
  for (const auto& chain : chains) {
    for (size_t i = 1; i < chain.size(); ++i) {
      EXPECT_EQ(compare_versions(v(chain[i - 1]), v(chain[i])), std::strong_ordering::less)
          << chain[i - 1] << " < " << chain[i];
      EXPECT_EQ(compare_versions(v(chain[i]), v(chain[i - 1])), std::strong_ordering::greater);
    }
  }
  // Identical text, build metadata included, compares equal.
  EXPECT_EQ(compare_versions(v("1.0.0+b.1"), v("1.0.0+b.1")), std::strong_ordering::equal);
  // Same number, different text: still not the same version.
  EXPECT_NE(compare_versions(v("1.0.0+1"), v("1.0.0+01")), std::strong_ordering::equal);
}

// Without downgrades, only a strictly greater version counts, where a greater build metadata, as
// in 1.0.0+1 to 1.0.0+2, is enough.
TEST(Semver, UpdateRuleAndDowngrades) {
  EXPECT_TRUE(is_update(v("0.1.1"), v("0.2.0"), false));
  EXPECT_FALSE(is_update(v("0.1.1"), v("0.1.1"), false));
  EXPECT_FALSE(is_update(v("0.1.1"), v("0.1.0"), false));
  EXPECT_TRUE(is_update(v("1.0.0+1"), v("1.0.0+2"), false));
  // With downgrades allowed any difference counts, build metadata included.
  EXPECT_TRUE(is_update(v("0.1.1"), v("0.1.0"), true));
  EXPECT_TRUE(is_update(v("1.0.0+2"), v("1.0.0+1"), true));
  // The same version is no update even with downgrades allowed.
  EXPECT_FALSE(is_update(v("0.1.1"), v("0.1.1"), true));
}

}  // namespace
}  // namespace kx::updates
