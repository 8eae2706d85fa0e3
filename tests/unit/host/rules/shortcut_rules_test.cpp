#include "host/rules/shortcut_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/key_presses.h"

namespace kx::host {
namespace {

using namespace testing::keys;

CommandEntry command(std::string id, std::vector<std::string> accelerators) {
  return CommandEntry{.id = std::move(id),
                      .label = {},
                      .accelerators = std::move(accelerators),
                      .repeats = false,
                      .menu_group = 0};
}

// The rule over a table of its own; the window's real keys are the shell's
// table's test.
TEST(ShortcutCommand, MatchesTheTablesAccelerators) {
  const std::vector<CommandEntry> table = {
      command("a", {"<Control>r", "F5"}),
      command("b", {"<Control><Shift>r"}),
      command("c", {"<Control>Tab"}),
      command("d", {"<Control><Shift>Tab", "<Alt>2"}),
      command("e", {"<Control>equal", "<Control>KP_0"}),
      command("f", {"<Control>0"}),
      command("g", {"<Control>r"}),  // never: "a" comes first
  };
  struct Case {
    const char* what;
    KeyPress key;
    const char* command;  // nullptr: the page gets the key
  };
  const Case cases[] = {
      // Modifiers are exactly the accelerator's.
      {"Ctrl+R", press('r', kR, Ctrl), "a"},
      {"Ctrl+Shift+R", press('R', kR, Ctrl | Shift), "b"},
      {"Ctrl+Alt+R", press('r', kR, Ctrl | Alt), nullptr},
      {"Super+Ctrl+R", press('r', kR, Ctrl | Super), nullptr},
      {"R", press('r', kR, None), nullptr},
      {"F5", press(0xffc2, kF5Key, None), "a"},
      {"Shift+F5", press(0xffc2, kF5Key, Shift), nullptr},
      // Shift+Tab sends ISO_Left_Tab, with or without the Shift flag.
      {"Ctrl+Tab", press(0xff09, kTabKey, Ctrl), "c"},
      {"Ctrl+Shift+Tab", press(0xfe20, kTabKey, Ctrl | Shift), "d"},
      {"Ctrl+ISO_Left_Tab", press(0xfe20, kTabKey, Ctrl), "d"},
      // The keypad's 0 also by its place, which sends Insert without Num Lock.
      {"Ctrl+keypad 0 without Num Lock", press(0xff9e, kKp0Key, Ctrl), "e"},
      // The label before the place: the key of 0 types = with Shift in German.
      {"Ctrl+0", press('0', kDigit0, Ctrl), "f"},
      {"Ctrl+ the key of 0 typing à", press(0xe0, kDigit0, Ctrl), "f"},
      {"Ctrl+ the key of = typing 0", press('0', kEqual, Ctrl), "f"},
      {"Alt+ the key of 2 typing é", press(0xe9, kDigit1 + 1, Alt), "d"},
      // A layout without Latin letters: the Latin group, else the US place.
      {"Ctrl+R, Cyrillic with a US group", press(0x6cb, kR, Ctrl, 'r'), "a"},
      {"Ctrl+R, Cyrillic only", press(0x6cb, kR, Ctrl), "a"},
  };
  for (const auto& c : cases) {
    const CommandEntry* got = shortcut_command(c.key, table);
    if (c.command) {
      ASSERT_NE(got, nullptr) << c.what;
      EXPECT_EQ(got->id, c.command) << c.what;
    } else {
      EXPECT_EQ(got, nullptr) << c.what << " gave " << got->id;
    }
  }
}

TEST(CheckAccelerators, NamesTheFirstOneTheRuleCannotRead) {
  EXPECT_TRUE(check_accelerators(std::vector{command("a", {"<Control>comma", "<Alt>9", "F12",
                                                           "<Control><Shift>KP_Subtract"})})
                  .ok());
  for (const char* bad : {"", "<Control>", "<Super>r", "<Control>r>", "Control+r", "<Control>rr",
                          "<Control>Escape", "<Control"}) {
    const auto checked = check_accelerators(std::vector{command("a", {"F1"}), command("b", {bad})});
    ASSERT_FALSE(checked.ok()) << bad;
    EXPECT_NE(checked.error().find("\"b\""), std::string::npos) << checked.error();
  }
}

}  // namespace
}  // namespace kx::host
