/*
 * Checks `decode_host_command`, which turns a host command name and its JSON argument text into a
 * `HostCommand` holding the arguments for that command. Failure returns an error text, either
 * `Invalid arguments for <name>: <reason>` or `Unknown command <name>`. `rejection` reduces a
 * result to that text, with "" meaning it decoded. `decoded` returns the value and records a test
 * failure when decoding fails.
 */
#include "shell/page/host_command_args.h"

#include <gtest/gtest.h>

#include <string>

namespace kx::shell {
namespace {

// "" when the arguments decode, else the rejection text.
std::string rejection(std::string_view command, std::string_view args) {
  // The result converts to bool, and `error()` is read only when it is false.
  const Result<HostCommand> r = decode_host_command(command, args);
  return r ? "" : r.error();
}

// On failure this returns a default `HostCommand`, so the comparison after it fails visibly
// instead of the test stopping.
HostCommand decoded(std::string_view command, std::string_view args) {
  Result<HostCommand> r = decode_host_command(command, args);
  if (!r) ADD_FAILURE() << command << " " << args << ": " << r.error();
  return r ? std::move(r).value() : HostCommand{};
}

// `title` must be present as a string, possibly empty. `body` and `path` may be absent or null,
// and both of those give an empty optional.
TEST(HostCommandArgs, Notify) {
  using N = NotifyArgs;
  const struct {
    const char* args;
    NotifyArgs expected;
  } cases[] = {
      {R"({"title":"Aangifte klaar"})", N{"Aangifte klaar", {}, {}}},
      {R"({"title":"T","body":"B","path":"/dashboard/x"})", N{"T", "B", "/dashboard/x"}},
      {R"({"title":"T","body":null,"path":null})", N{"T", {}, {}}},
      {R"({"title":"","body":""})", N{"", "", {}}},
      // Unknown members are ignored, whatever their type.
      {R"({"title":"T","icon":5,"tag":{"a":[1]},"silent":true})", N{"T", {}, {}}},
      // Escapes and non-ASCII text come out as UTF-8; a path is not checked here.
      {R"({"title":"caf\u00e9 \ud83d\ude00","path":"geen pad"})",
       N{"caf\xC3\xA9 \xF0\x9F\x98\x80", {}, "geen pad"}},
      {R"({"title":"a\u0000b"})", N{std::string("a\0b", 3), {}, {}}},
  };
  // Each case is compared as a whole `HostCommand`, so the command name also picks which kind of
  // arguments is held.
  for (const auto& c : cases) {
    EXPECT_EQ(decoded("desktop_notify", c.args), HostCommand{c.expected}) << c.args;
  }
}

TEST(HostCommandArgs, SetTitleAndPrint) {
  EXPECT_EQ(decoded("desktop_set_title", R"({"title":"Aangifte 2024","extra":1})"),
            HostCommand{SetTitleArgs{"Aangifte 2024"}});
  // Print ignores its arguments, but they must still be JSON or empty. Empty text counts as an
  // object with no members here, while for `desktop_set_title` it reports a missing title.
  for (const char* args : {"", "null", "{}", R"({"anything":[1,2]})", " { } "}) {
    EXPECT_EQ(decoded("desktop_print", args), HostCommand{PrintArgs{}}) << args;
  }
}

// The value, not how it is written, decides: `3.0`, `1e3` and `-0` give whole numbers. `2.5` or
// anything above 4294967295 fails even by a fraction.
TEST(HostCommandArgs, CountIsAWholeNumberInTheUnsigned32BitRange) {
  const struct {
    const char* count;
    std::uint32_t expected;
  } accepted[] = {
      {"0", 0},      {"3", 3},  {"12", 12},  {"4294967295", 4294967295u},    {"3.0", 3},
      {"1e3", 1000}, {"-0", 0}, {"-0.0", 0}, {"4.294967295e9", 4294967295u},
  };
  for (const auto& c : accepted) {
    const std::string args = std::string(R"({"count":)") + c.count + "}";
    EXPECT_EQ(decoded("desktop_set_badge", args), HostCommand{SetBadgeArgs{c.expected}}) << args;
  }
  // Strings, booleans, arrays and objects get the same message as numbers that are out of range.
  for (const char* count : {"-1", "2.5", "4294967296", "4294967295.5", "18446744073709551616",
                            "-9223372036854775809", "1e-3", "\"3\"", "true", "[3]", "{}"}) {
    const std::string args = std::string(R"({"count":)") + count + "}";
    EXPECT_EQ(rejection("desktop_set_badge", args),
              "Invalid arguments for desktop_set_badge: count must be a whole number from 0 to "
              "4294967295")
        << args;
  }
}

// Each rejection names the command and the first problem found. A `null` for a required member
// reads as missing.
TEST(HostCommandArgs, RejectsBeforeTheCommandRuns) {
  const struct {
    const char* command;
    const char* args;
    const char* error;
  } cases[] = {
      {"desktop_set_badge", "{}", "Invalid arguments for desktop_set_badge: missing count"},
      {"desktop_set_badge", R"({"count":null})",
       "Invalid arguments for desktop_set_badge: missing count"},
      {"desktop_set_title", "{}", "Invalid arguments for desktop_set_title: missing title"},
      {"desktop_set_title", "", "Invalid arguments for desktop_set_title: missing title"},
      {"desktop_set_title", R"({"title":7})",
       "Invalid arguments for desktop_set_title: title must be a string"},
      {"desktop_notify", R"({"body":"B"})", "Invalid arguments for desktop_notify: missing title"},
      {"desktop_notify", R"({"title":null})",
       "Invalid arguments for desktop_notify: missing title"},
      {"desktop_notify", R"({"title":["T"]})",
       "Invalid arguments for desktop_notify: title must be a string"},
      {"desktop_notify", R"({"title":"T","body":1})",
       "Invalid arguments for desktop_notify: body must be a string"},
      {"desktop_notify", R"({"title":"T","path":false})",
       "Invalid arguments for desktop_notify: path must be a string"},
      // Not an object, or not JSON at all.
      {"desktop_set_title", R"(["Aangifte"])",
       "Invalid arguments for desktop_set_title: expected a JSON object"},
      {"desktop_print", R"("x")", "Invalid arguments for desktop_print: expected a JSON object"},
      {"desktop_print", "{", "Invalid arguments for desktop_print: not valid JSON"},
      {"desktop_set_title", R"({"title":"a"} x)",
       "Invalid arguments for desktop_set_title: not valid JSON"},
      {"desktop_set_badge", R"({"count":1e400})",
       "Invalid arguments for desktop_set_badge: not valid JSON"},
      // A lone surrogate and bytes that are not UTF-8 cannot become text.
      {"desktop_set_title", R"({"title":"\ud800"})",
       "Invalid arguments for desktop_set_title: not valid JSON"},
      {"desktop_set_title", "{\"title\":\"\xFF\"}",
       "Invalid arguments for desktop_set_title: not valid JSON"},
      // Only the four host commands have arguments to decode.
      {"window_start_dragging", "{}", "Unknown command window_start_dragging"},
      {"Desktop_print", "{}", "Unknown command Desktop_print"},
  };
  // Unknown names are refused before their arguments are looked at, and the name is compared with
  // its case.
  for (const auto& c : cases) {
    EXPECT_EQ(rejection(c.command, c.args), c.error) << c.command << " " << c.args;
  }
}

}  // namespace
}  // namespace kx::shell
