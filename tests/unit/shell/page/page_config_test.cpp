/*
 * Tests the pieces of the page's start-up script: the origin text of a URL, the JSON object of the
 * page config, and the template the object is spliced into. build_init_script replaces the single
 * __KX_CONFIG__ placeholder in init_script_template with the serialized config. That config ends
 * up as the argument of Object.freeze.
 */
#include "shell/page/page_config.h"

#include <gtest/gtest.h>

#include "shell/origin_text.h"

namespace {

// Dereferences the parse result unchecked, so every input here must be a URL that parses.
std::string origin(const char* text) {
  return kx::shell::origin_text(*kx::url::parse(text));
}

TEST(OriginText, SchemeHostAndNonDefaultPortOnly) {
  EXPECT_EQ(origin("https://app.korvexa.nl"), "https://app.korvexa.nl");
  EXPECT_EQ(origin("https://app.korvexa.nl:443/app/x?y#z"), "https://app.korvexa.nl");
  EXPECT_EQ(origin("https://app.korvexa.nl:8443/app/"), "https://app.korvexa.nl:8443");
  // The parser widens the shortened IPv4 form to four parts, and the default port 80 is dropped.
  EXPECT_EQ(origin("http://127.1:80"), "http://127.0.0.1");
  EXPECT_EQ(origin("http://[::1]:8080/"), "http://[::1]:8080");
  // A scheme with no tuple origin gives the text "null", whether it has an authority or not.
  EXPECT_EQ(origin("korvexa://dashboard"), "null");
  EXPECT_EQ(origin("data:text/plain,x"), "null");
}

TEST(PageConfig, CompactJsonWithKeysInByteOrder) {
  const kx::shell::PageConfig config{"https://app.korvexa.nl", "linux", "/dashboard", "0.1.1"};
  // Keys come out sorted by bytes (base, platform, startPath, version), with no spaces between
  // tokens.
  EXPECT_EQ(kx::shell::serialize(config), R"({"base":"https://app.korvexa.nl","platform":"linux",)"
                                          R"("startPath":"/dashboard","version":"0.1.1"})");
}

TEST(PageConfig, StringsAreEscapedByJsonRules) {
  const kx::shell::PageConfig config{"b", "p", "/dashboard?q=\"a\\b\"\x01</script>\xC3\xA9", "1"};
  EXPECT_EQ(kx::shell::serialize(config),
            R"({"base":"b","platform":"p","startPath":"/dashboard?q=\"a\\b\"\u0001</script>)"
            "\xC3\xA9"
            R"(","version":"1"})");
}

TEST(InitScript, PlaceholderAppearsOnceAsTheFreezeArgument) {
  const std::string_view script = kx::shell::init_script_template();
  const auto first = script.find("__KX_CONFIG__");
  ASSERT_NE(first, std::string_view::npos);
  EXPECT_EQ(script.find("__KX_CONFIG__", first + 1), std::string_view::npos);
  EXPECT_NE(script.find("Object.freeze(__KX_CONFIG__)"), std::string_view::npos);
}

TEST(InitScript, EveryPlaceholderIsReplacedWithTheObject) {
  const std::string json = R"({"base":"x"})";
  const std::string built = kx::shell::build_init_script(json);
  EXPECT_EQ(built.find("__KX_CONFIG__"), std::string::npos);
  EXPECT_NE(built.find(std::string("Object.freeze(") + json + ")"), std::string::npos);
  // 13 is the length of __KX_CONFIG__, so the result is the template with exactly one placeholder
  // swapped for the JSON.
  EXPECT_EQ(built.size(), kx::shell::init_script_template().size() - 13 + json.size());
  // A value that spells the placeholder is inserted as data, not expanded again.
  const std::string tricky = R"({"base":"__KX_CONFIG__"})";
  // The replacement is made once over the template; the inserted JSON is not searched again.
  EXPECT_NE(kx::shell::build_init_script(tricky).find(tricky), std::string::npos);
}

}  // namespace
