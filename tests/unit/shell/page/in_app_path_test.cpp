/*
 * Checks three functions. `check_in_app_path` trims Unicode white space and accepts only a path
 * starting with a single `/` that has no backslash and no C0, DEL or C1 control, up to 2000 bytes.
 * `deep_link_path` maps an app-scheme link to such a path, and `first_deep_link_path` returns the
 * first link in a list that yields one.
 */
#include "shell/page/in_app_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using std::nullopt;
using Opt = std::optional<std::string>;

TEST(InAppPathCheck, Table) {
  // `long_ok` is exactly 2000 bytes and passes, while `too_long` is 2001. `long_multibyte` is 2000
  // characters but 2002 bytes and fails, so the limit counts bytes.
  const std::string long_ok = "/" + std::string(1999, 'a');
  const std::string too_long = "/" + std::string(2000, 'a');
  const std::string long_multibyte =
      "/" + std::string(1997, 'a') + "\xC3\xA9\xC3\xA9";  // 2000 chars, 2002 B
  const struct {
    std::string text;
    Opt expected;
  } cases[] = {
      {"/dashboard", "/dashboard"},
      {"  /dashboard  ", "/dashboard"},
      {"\t\n/dashboard/support?tab=2 \r", "/dashboard/support?tab=2"},
      {"\xE3\x80\x80/dashboard\xC2\xA0", "/dashboard"},  // U+3000 and U+00A0 are white space
      {"/", "/"},
      {"/dashboard/caf\xC3\xA9", "/dashboard/caf\xC3\xA9"},
      {"//elsewhere", nullopt},
      {"dashboard", nullopt},
      {"/dash\\board", nullopt},
      {"", nullopt},
      {"   ", nullopt},
      {"/a\x01z", nullopt},
      {"/a\x7Fz", nullopt},
      {"/a\xC2\x85z", nullopt},  // U+0085 inside the text is a C1 control
      {"/a\xC2\x9Fz", nullopt},
      {"/a\xC2\xA0z", "/a\xC2\xA0z"},  // U+00A0 inside is fine
      {"/a\nb", nullopt},
      {long_ok, long_ok},
      {too_long, nullopt},
      {long_multibyte, nullopt},
      {"/\xFF", nullopt},  // not UTF-8 at all
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kx::shell::check_in_app_path(c.text), c.expected) << "input: " << c.text;
  }
}

// A link that does not parse is recorded as a failure and yields no path.
Opt rule(const std::string& link) {
  auto parsed = kx::url::parse(link);
  EXPECT_TRUE(parsed.ok()) << link;
  return parsed ? kx::shell::deep_link_path(*parsed) : nullopt;
}

// Only a lower-case `dashboard` host keeps its path and query. A trailing slash and the fragment
// are dropped, and any other host falls back to `/dashboard`. Two schemes are accepted, and a path
// that fails the in-app check gives nothing.
TEST(DeepLinkPathRule, Table) {
  // The query alone makes the result longer than the in-app check allows.
  const std::string long_query = "korvexa://dashboard/x?" + std::string(2000, 'q');
  const struct {
    std::string link;
    Opt expected;
  } cases[] = {
      {"korvexa://dashboard/reports", "/dashboard/reports"},
      {"korvexa://dashboard", "/dashboard"},
      {"korvexa://dashboard/", "/dashboard"},
      {"korvexa://dashboard/reports?year=2024", "/dashboard/reports?year=2024"},
      {"korvexa://dashboard/reports/?year=2024#frag", "/dashboard/reports?year=2024"},
      {"korvexa-dev://dashboard/a", "/dashboard/a"},
      {"korvexa://settings", "/dashboard"},
      {"korvexa:///dashboard", "/dashboard"},
      {"korvexa://Dashboard/reports", "/dashboard"},
      {"korvexa://dashboardx/y", "/dashboard"},
      {"korvexa://", "/dashboard"},
      {"korvexa://dashboard/a\\b", nullopt},
      {long_query, nullopt},
      {"https://dashboard/reports", nullopt},
      {"korvexa-other://dashboard", nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rule(c.link), c.expected) << "link: " << c.link;
  }
}

// Links are tried in order, and one that gives no path is skipped, not fatal.
TEST(FirstDeepLinkPath, FirstLinkThatYieldsAPathWins) {
  auto links = [](std::initializer_list<const char*> texts) {
    std::vector<kx::url::Url> out;
    // Each text is assumed to parse, because the result is dereferenced unchecked.
    for (const char* t : texts) out.push_back(*kx::url::parse(t));
    return out;
  };
  EXPECT_EQ(kx::shell::first_deep_link_path({}), std::nullopt);
  EXPECT_EQ(kx::shell::first_deep_link_path(links({"korvexa://dashboard/reports?year=2024"})),
            "/dashboard/reports?year=2024");
  EXPECT_EQ(kx::shell::first_deep_link_path(links({"https://x.example/", "korvexa://dashboard/b"})),
            "/dashboard/b");
  EXPECT_EQ(kx::shell::first_deep_link_path(links({"korvexa://dashboard/a\\b", "korvexa://dashboard/c"})),
            "/dashboard/c");
  EXPECT_EQ(kx::shell::first_deep_link_path(links({"korvexa://dashboard/a\\b", "mailto:x@y.nl"})),
            std::nullopt);
}

}  // namespace
