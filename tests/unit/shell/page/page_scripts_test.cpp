/*
 * Tests the JavaScript snippets the shell evaluates in the page. json_string_literal quotes a
 * string by JSON rules and turns invalid UTF-8 into U+FFFD. page_command_script and
 * in_app_open_script each build an immediately invoked function. It takes the payload, the app
 * origin and the built-in page origin, and returns early in a document of any other origin.
 * Otherwise it fires a CustomEvent when the page's bridge exists, or falls back to plain script.
 */
#include "shell/page/page_scripts.h"

#include <gtest/gtest.h>

#include <string>

namespace kx::shell {
namespace {

TEST(JsonStringLiteral, EscapesOnlyWhatJsonRequires) {
  // Each case pairs raw text with the exact literal expected, quotes included, so any extra escape
  // fails the match.
  const struct {
    std::string text;
    std::string literal;
  } cases[] = {
      {"search", R"("search")"},
      {"", R"("")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {"it's", R"("it's")"},
      {R"(a\b)", R"("a\\b")"},
      {R"(\u0041)", R"("\\u0041")"},
      {"</script><script>x()</script>", R"("</script><script>x()</script>")"},
      {"a/b", R"("a/b")"},
      // Line and paragraph separators are legal in JSON and script strings alike.
      {"a\xE2\x80\xA8"
       "b\xE2\x80\xA9"
       "c",
       "\"a\xE2\x80\xA8"
       "b\xE2\x80\xA9"
       "c\""},
      {"Ünïcødé ß Ω 😀 日本", "\"Ünïcødé ß Ω 😀 日本\""},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\0\x01\x1F", 3), R"("\u0000\u0001\u001f")"},
      {"\x7F\xC2\x85", "\"\x7F\xC2\x85\""},  // DEL and C1 controls need no escape
      {"a\xFF"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},  // not UTF-8: U+FFFD
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_string_literal(c.text), c.literal) << "input: " << c.text;
  }
}

// The check that opens both scripts: nothing for a document of another origin.
constexpr const char* kGuard = "if(location.origin!==o&&location.origin!==b){return;}";

TEST(PageScripts, CommandDispatch) {
  // The caller's fallback script is placed verbatim in the else branch; an empty fallback leaves
  // that branch empty.
  const std::string head = std::string("(function(c,o,b){") + kGuard +
                           "if(window.__kxDesktopBridge){window.dispatchEvent(new "
                           "CustomEvent('kx:desktop-command',{detail:c}));}else{";
  // The second and third arguments are the app origin and the fixed built-in page origin, the two
  // values the guard compares with location.origin.
  const std::string tail = ",\"https://app.korvexa.nl\",\"korvexa-app://korvexa.localhost\")";
  EXPECT_EQ(page_command_script("https://app.korvexa.nl", "search", ""),
            head + "}})(\"search\"" + tail);
  EXPECT_EQ(page_command_script("https://app.korvexa.nl", "reload", "location.reload();"),
            head + "location.reload();}})(\"reload\"" + tail);
  // The command name is only JSON-quoted: the quote and backslash get escapes, while </script> and
  // U+2028 go through as they are.
  EXPECT_EQ(page_command_script("https://app.korvexa.nl", "it's \"x\"\\</script>\xE2\x80\xA8", ""),
            head + "}})(\"it's \\\"x\\\"\\\\</script>\xE2\x80\xA8\"" + tail);
}

TEST(PageScripts, InAppOpen) {
  // Without the bridge the open script navigates to origin plus path, which is why the path must
  // start with a slash.
  const std::string head = std::string("(function(p,o,b){") + kGuard +
                           "if(window.__kxDesktopBridge){window.dispatchEvent(new "
                           "CustomEvent('kx:desktop-open',{detail:p}));}else{location.assign(o+p);}"
                           "})(";
  EXPECT_EQ(in_app_open_script("https://app.korvexa.nl", "/dashboard/support?tab=2"),
            head +
                "\"/dashboard/support?tab=2\",\"https://app.korvexa.nl\","
                "\"korvexa-app://korvexa.localhost\")");
  // The quotes in the query are escaped, and the two-byte letter stays raw UTF-8.
  EXPECT_EQ(in_app_open_script("http://127.0.0.1:5173", "/dashboard/zoek?q=\"caf\xC3\xA9's\""),
            head +
                "\"/dashboard/zoek?q=\\\"caf\xC3\xA9's\\\"\",\"http://127.0.0.1:5173\","
                "\"korvexa-app://korvexa.localhost\")");
}

}  // namespace
}  // namespace kx::shell
