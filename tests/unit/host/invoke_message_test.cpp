#include "host/invoke_message.h"

#include <gtest/gtest.h>

namespace kx::host {
namespace {

TEST(InvokeMessage, TakesExactlyAnObjectWithTheThreeStringMembers) {
  const auto m = parse_invoke_message(
      R"({"command":"desktop_set_title","args":"{\"title\":\"x\"}","url":"https://a.nl/","x":1})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->command, "desktop_set_title");
  EXPECT_EQ(m->args_json, R"({"title":"x"})");
  EXPECT_EQ(m->document_url, "https://a.nl/");

  for (const char* bad : {
           "",                                               // nothing
           "[]",                                             // not an object
           R"({"command":"c","args":"{}"})",                 // no url
           R"({"command":"c","args":{},"url":"u"})",         // args not as text
           R"({"command":1,"args":"{}","url":"u"})",         // command not a string
           R"({"command":"c","args":"{}","url":"u"} junk)",  // something after it
       }) {
    EXPECT_FALSE(parse_invoke_message(bad)) << bad;
  }
}

}  // namespace
}  // namespace kx::host
