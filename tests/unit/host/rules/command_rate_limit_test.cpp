#include "host/rules/command_rate_limit.h"

#include <gtest/gtest.h>

#include <string>

#include "host/command_names.h"

namespace kx::host {
namespace {

using std::chrono::milliseconds;

// How many of `calls` calls, one every `gap` from `start`, are admitted.
int admitted(CommandBudget& budget, std::string_view command, int calls, milliseconds gap,
             milliseconds start = milliseconds(1000)) {
  int n = 0;
  for (int i = 0; i < calls; ++i) n += admit_command(budget, command, start + i * gap) ? 1 : 0;
  return n;
}

TEST(CommandRateLimit, ABurstThenAPace) {
  const struct {
    std::string_view command;
    int calls;
    milliseconds gap;
    int expected;
  } cases[] = {
      // A loop of notifications: the burst, and nothing more at once.
      {commands::kNotify, 2000, milliseconds(0), 5},
      // Ten seconds of a loop: the burst and about one a second.
      {commands::kNotify, 10000, milliseconds(1), 5 + 9},
      // One a second is never refused.
      {commands::kNotify, 60, milliseconds(1000), 60},
      {commands::kPrint, 100, milliseconds(0), 3},
      // A page that sets its title on every route change, or a badge per message.
      {commands::kSetTitle, 100, milliseconds(0), 30},
      {commands::kSetBadge, 50, milliseconds(100), 50},
      {commands::kStartDragging, 20, milliseconds(0), 20},
      // A name the table does not know.
      {"desktop_other", 100, milliseconds(0), 5},
  };
  for (const auto& c : cases) {
    CommandBudget budget;
    EXPECT_EQ(admitted(budget, c.command, c.calls, c.gap), c.expected) << c.command;
  }
}

TEST(CommandRateLimit, CommandsAndWindowsDoNotShare) {
  CommandBudget window;
  EXPECT_EQ(admitted(window, commands::kNotify, 100, milliseconds(0)), 5);
  // A notification flood leaves the title alone, and another window its own.
  EXPECT_TRUE(admit_command(window, commands::kSetTitle, milliseconds(1000)));
  CommandBudget other;
  EXPECT_TRUE(admit_command(other, commands::kNotify, milliseconds(1000)));
  // Unknown names share one bucket, however many there are.
  CommandBudget unknown;
  for (int i = 0; i < 50; ++i) admit_command(unknown, "x" + std::to_string(i), milliseconds(0));
  EXPECT_EQ(unknown.buckets.size(), 1u);
  // The burst comes back after a quiet spell, no more than the burst.
  EXPECT_EQ(admitted(window, commands::kNotify, 100, milliseconds(0), milliseconds(60000)), 5);
}

TEST(CommandRateLimit, TheRefusalIsOursAndNamesTheCommand) {
  EXPECT_EQ(command_rate_refusal(commands::kNotify).message,
            "Command desktop_notify refused: called too often, try again in a moment");
}

}  // namespace
}  // namespace kx::host
