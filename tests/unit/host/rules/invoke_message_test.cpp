#include "host/rules/invoke_message.h"

#include <gtest/gtest.h>

namespace kx::host {
namespace {

TEST(InvokeMessage, TakesExactlyAnObjectWithTheFourStringMembers) {
  const auto m = parse_invoke_message(
      R"({"command":"desktop_set_title","args":"{\"title\":\"x\"}","url":"https://a.nl/",)"
      R"("token":"0f1e","x":1})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->command, "desktop_set_title");
  EXPECT_EQ(m->args_json, R"({"title":"x"})");
  EXPECT_EQ(m->document_url, "https://a.nl/");
  EXPECT_EQ(m->caller_token, "0f1e");

  for (const char* bad : {
           "",                                                           // nothing
           "[]",                                                         // not an object
           R"({"command":"c","args":"{}","token":"t"})",                 // no url
           R"({"command":"c","args":"{}","url":"u"})",                   // no token
           R"({"command":"c","args":"{}","url":"u","token":1})",         // token not a string
           R"({"command":"c","args":{},"url":"u","token":"t"})",         // args not as text
           R"({"command":1,"args":"{}","url":"u","token":"t"})",         // command not a string
           R"({"command":"c","args":"{}","url":"u","token":"t"} junk)",  // something after it
       }) {
    EXPECT_FALSE(parse_invoke_message(bad)) << bad;
  }
}

}  // namespace
}  // namespace kx::host
