/*
 * Checks the update-manifest reader. Text first goes through parse_json_tracking_duplicates, which
 * reports a member name repeated inside one object. The result then goes to read_manifest, which
 * checks the fields and yields a Manifest. choose_package then picks one package from that
 * Manifest for an UpdaterIdentity. The read helper chains the two reading steps, so each manifest
 * case exercises both, and is_rfc3339_date_time is tested directly alongside them.
 */
#include "updates/manifest.h"

#include <gtest/gtest.h>

#include "updates/rfc3339.h"

namespace kx::updates {
namespace {

// Marks the calling test failed when the text is not JSON, then returns an error instead of
// dereferencing the empty result, so such a case shows up both as a failure and as a false Result.
Result<Manifest> read(std::string_view text) {
  auto parsed = parse_json_tracking_duplicates(text);
  EXPECT_TRUE(parsed) << text;
  if (!parsed) return fail("not JSON");
  return read_manifest(std::move(*parsed));
}

// Version 0.1.1 and arch x86_64 are fixed, while target and kind vary to steer choose_package. For
// example, ("windows", "nsis") reaches the "windows-x86_64-nsis" key when it exists.
UpdaterIdentity identity(std::string target, std::string kind) {
  return UpdaterIdentity{*parse_semver("0.1.1"), std::move(target), "x86_64", std::move(kind)};
}

TEST(StrictJson, SeesDuplicateMembersAtAnyDepth) {
  struct Case {
    const char* text;
    std::optional<std::string> duplicate;
  };
  // Duplicates count per object only: the same name in sibling objects or at different levels is
  // fine, but a repeat inside an object nested in an array is still caught.
  const Case cases[] = {
      {R"({"a":1,"b":2})", std::nullopt},
      {R"({"a":1,"a":2})", "a"},
      {R"({"p":{"x":{"url":"u","url":"v"}}})", "url"},
      {R"([{"a":1},{"a":2}])", std::nullopt},  // same name in sibling objects is fine
      {R"({"a":{"b":1},"b":{"a":1}})", std::nullopt},
      {R"({"a":[{"k":1,"k":1}]})", "k"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_json_tracking_duplicates(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(parsed->duplicate_member, c.duplicate) << c.text;
  }
  // Empty text, an unclosed brace, a trailing comma and markup must all fail to parse rather than
  // yield an empty or partial document.
  for (const char* not_json : {"<html></html>", "", "{", R"({"a":1,})"}) {
    EXPECT_FALSE(parse_json_tracking_duplicates(not_json)) << not_json;
  }
}

TEST(Rfc3339, DateTimes) {
  // Accepted: lowercase t and z, a leap second on Feb 29 of a leap year, fractional seconds with a
  // numeric offset, and the extreme offset -23:59.
  for (const char* ok : {"2024-05-01T12:00:00Z", "2024-05-01t12:00:00z", "2024-02-29T23:59:60Z",
                         "2024-05-01T12:00:00.123456+02:00", "2000-12-31T00:00:00-23:59"}) {
    EXPECT_TRUE(is_rfc3339_date_time(ok)) << ok;
  }
  // Rejected: a missing time or zone, a space separator, Feb 29 of 2023, month 13, April 31, hour
  // 24, an empty fraction, an offset without a colon, trailing text, a short year or month, and
  // offset hour 24.
  for (const char* bad :
       {"", "2024-05-01", "2024-05-01T12:00:00", "2024-05-01 12:00:00Z", "2023-02-29T00:00:00Z",
        "2024-13-01T00:00:00Z", "2024-04-31T00:00:00Z", "2024-05-01T24:00:00Z",
        "2024-05-01T12:00:00.Z", "2024-05-01T12:00:00+0200", "2024-05-01T12:00:00Zjunk",
        "24-05-01T12:00:00Z", "2024-5-01T12:00:00Z", "2024-05-01T12:00:00+24:00"}) {
    EXPECT_FALSE(is_rfc3339_date_time(bad)) << bad;
  }
}

TEST(Manifest, ReadsStaticAndDynamicForms) {
  auto m = read(R"({"version":"v0.2.0","notes":"n","pub_date":"2024-05-01T12:00:00Z",
      "url":"https://ignored.example/x","signature":"ignored",
      "platforms":{"windows-x86_64":{"url":"https://d.example/k.exe","signature":"s1"},
                   "linux-x86_64":{"url":"https://d.example/k.zip","signature":"s2"}}})");
  ASSERT_TRUE(m) << m.error();
  // "v0.2.0" reads back as 0.2.0, so leading v's are dropped before the semver parse.
  EXPECT_EQ(m->version.to_string(), "0.2.0");
  EXPECT_EQ(m->notes, "n");
  EXPECT_EQ(m->pub_date, "2024-05-01T12:00:00Z");
  // platforms wins over the top-level package.
  auto chosen = choose_package(*m, identity("windows", "nsis"));
  ASSERT_TRUE(chosen) << chosen.error();
  EXPECT_EQ(chosen->url, "https://d.example/k.exe");
  EXPECT_EQ(chosen->signature, "s1");

  // The dynamic form has no platforms and takes its version from "name". Both leading v's of
  // "vv1.0.0-rc.1+7" go, while prerelease and build metadata stay.
  auto dynamic =
      read(R"({"name":"vv1.0.0-rc.1+7","url":"https://d.example/k.exe","signature":"s"})");
  ASSERT_TRUE(dynamic) << dynamic.error();
  EXPECT_EQ(dynamic->version.to_string(), "1.0.0-rc.1+7");
  chosen = choose_package(*dynamic, identity("windows", "nsis"));
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->url, "https://d.example/k.exe");
}

TEST(Manifest, ChoosesTheKeyWithThePackageKindFirst) {
  auto both = read(R"({"version":"0.2.0","platforms":{
      "windows-x86_64":{"url":"https://d.example/plain","signature":"s"},
      "windows-x86_64-nsis":{"url":"https://d.example/nsis","signature":"s"},
      "windows-x86_64-msi":{"url":"https://d.example/msi","signature":"s"}}})");
  ASSERT_TRUE(both) << both.error();
  // Lookup traced: kind nsis or msi picks its own "-kind" key, an unknown kind falls back to
  // "windows-x86_64", and a target with no key at all gives an error.
  EXPECT_EQ(choose_package(*both, identity("windows", "nsis"))->url, "https://d.example/nsis");
  EXPECT_EQ(choose_package(*both, identity("windows", "msi"))->url, "https://d.example/msi");
  EXPECT_EQ(choose_package(*both, identity("windows", "unknown"))->url, "https://d.example/plain");
  EXPECT_FALSE(choose_package(*both, identity("linux", "unknown")));

  auto plain_only = read(
      R"({"version":"0.2.0","platforms":{"windows-x86_64":{"url":"https://d.example/p","signature":"s"}}})");
  ASSERT_TRUE(plain_only);
  // With only the plain key present, an nsis identity still gets it through the fallback.
  EXPECT_EQ(choose_package(*plain_only, identity("windows", "nsis"))->url, "https://d.example/p");
}

TEST(Manifest, InvalidManifests) {
  const char* cases[] = {
      R"([])",
      R"({"url":"https://d.example/k","signature":"s"})",                  // no version
      R"({"version":"0.2","url":"https://d.example/k","signature":"s"})",  // not semver
      R"({"version":2,"url":"https://d.example/k","signature":"s"})",
      R"({"version":"0.2.0","name":"0.2.0","url":"https://d.example/k","signature":"s"})",
      R"({"version":"0.2.0","url":"https://d.example/k","signature":"s","version":"0.3.0"})",
      R"({"version":"0.2.0","pub_date":"yesterday","url":"https://d.example/k","signature":"s"})",
      R"({"version":"0.2.0","notes":7,"url":"https://d.example/k","signature":"s"})",
      R"({"version":"0.2.0","signature":"s"})",              // dynamic, no url
      R"({"version":"0.2.0","url":"https://d.example/k"})",  // no signature
      R"({"version":"0.2.0","url":"not a url","signature":"s"})",
      R"({"version":"0.2.0","platforms":{"windows-x86_64":{"url":"https://d.example/k"}}})",
      R"({"version":"0.2.0","platforms":{"other":{"signature":"s"}}})",
      R"({"version":"0.2.0","platforms":[]})",
      R"({"version":"0.2.0","platforms":{"w":{"url":"https://d.example/k","signature":"s","url":"https://e.example/"}}})",
  };
  // Each case must fail: a non-object root, a missing, non-semver or non-string version, both
  // version and name, a duplicate member at the top or inside a platform entry, a non-date
  // pub_date, non-string notes, a package without url or signature, an unparseable url, and a
  // non-object platforms.
  for (const char* text : cases) EXPECT_FALSE(read(text)) << text;
}

}  // namespace
}  // namespace kx::updates
