/*
 * Checks the shell's keyboard command table through host::shortcut_command, which picks the entry
 * a key press triggers, if any. Each case builds a press from a symbol, a physical key, modifiers
 * and, for one Cyrillic case, a second Latin symbol. It then expects either a command id, with
 * whether holding the key repeats it, or no entry, so the page keeps the key. The second test
 * checks every accelerator with check_accelerators and that no two ids are equal.
 */
#include "shell/command_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/rules/shortcut_rules.h"
#include "support/key_presses.h"

namespace kx::shell {
namespace {

using host::KeyPress;
using namespace testing::keys;

TEST(CommandTable, KeysRunTheirCommands) {
  // Holding a key runs its command again only where a second run is what the
  // user means: zooming on and moving through tabs, never reloading or printing.
  constexpr bool kRepeats = true;
  // repeats is compared only when a command is expected; it defaults to false, so only the
  // zoom-in, zoom-out and tab-moving cases set it.
  struct Case {
    const char* what;
    KeyPress key;
    const char* command;  // nullptr: the page gets the key
    bool repeats = false;
  };
  // Shifted and Caps Lock forms of a letter still match. Extra modifiers, as with Ctrl+F5,
  // Ctrl+Shift+R, Ctrl+Alt+R or any Super press, leave the key to the page. Zoom-in follows the
  // typed plus or equals sign on whatever key makes it, even Shift+0 on German. Zoom-reset and
  // tab-n follow the digit's key position when the layout types something else there, and Alt+0
  // opens no tab.
  const Case cases[] = {
      {"Ctrl+R", press('r', kR, Ctrl), "reload"},
      {"Ctrl+R with Caps Lock", press('R', kR, Ctrl), "reload"},
      {"F5", press(0xffc2, kF5Key, None), "reload"},
      {"Ctrl+F5 is the page's", press(0xffc2, kF5Key, Ctrl), nullptr},
      {"Ctrl+plus, US (Shift+=)", press('+', kEqual, Ctrl | Shift), "zoom-in", kRepeats},
      {"Ctrl+=", press('=', kEqual, Ctrl), "zoom-in", kRepeats},
      {"Ctrl+plus, German key", press('+', kGermanPlus, Ctrl), "zoom-in", kRepeats},
      {"Ctrl+keypad plus", press(0xffab, kKpAddKey, Ctrl), "zoom-in", kRepeats},
      {"Ctrl+minus", press('-', kMinus, Ctrl), "zoom-out", kRepeats},
      {"Ctrl+keypad minus", press(0xffad, kKpSubKey, Ctrl), "zoom-out", kRepeats},
      {"Ctrl+0", press('0', kDigit0, Ctrl), "zoom-reset"},
      {"Ctrl+keypad 0", press(0xffb0, kKp0Key, Ctrl), "zoom-reset"},
      {"Ctrl+keypad 0 without Num Lock", press(0xff9e, kKp0Key, Ctrl), "zoom-reset"},
      {"Ctrl+0 on French (types à)", press(0xe0, kDigit0, Ctrl), "zoom-reset"},
      {"Ctrl+Shift+0 on German types =", press('=', kDigit0, Ctrl | Shift), "zoom-in", kRepeats},
      {"Ctrl+P", press('p', kP, Ctrl), "print"},
      {"Ctrl+Q", press('q', kQ, Ctrl), "close-window"},
      {"Ctrl+Shift+W", press('W', kW, Ctrl | Shift), "close-window"},
      {"Ctrl+W", press('w', kW, Ctrl), "close-tab"},
      {"F1", press(0xffbe, kF1Key, None), "help"},
      {"Shift+F1 is the page's", press(0xffbe, kF1Key, Shift), nullptr},
      {"Ctrl+comma", press(',', kComma, Ctrl), "settings"},
      {"Ctrl+T", press('t', kT, Ctrl), "new-tab"},
      {"Ctrl+Tab", press(0xff09, kTabKey, Ctrl), "next-tab", kRepeats},
      {"Ctrl+Shift+Tab", press(0xfe20, kTabKey, Ctrl | Shift), "prev-tab", kRepeats},
      {"Ctrl+Page Down", press(0xff56, kPgDn, Ctrl), "next-tab", kRepeats},
      {"Ctrl+Page Up", press(0xff55, kPgUp, Ctrl), "prev-tab", kRepeats},
      {"Alt+1", press('1', kDigit1, Alt), "tab-1"},
      {"Alt+9", press('9', kDigit9, Alt), "tab-9"},
      {"Alt+1 on French (types &)", press('&', kDigit1, Alt), "tab-1"},
      {"Alt+0 is the page's", press('0', kDigit0, Alt), nullptr},
      {"Ctrl+K", press('k', kK, Ctrl), "search"},
      {"Ctrl+U", press('u', kU, Ctrl), "upload"},
      {"Ctrl+/", press('/', kSlash, Ctrl), "shortcuts"},
      {"Ctrl+? (Shift+/)", press('?', kSlash, Ctrl | Shift), "shortcuts"},
      // Russian layout with a US group installed: the Latin group decides.
      {"Ctrl+R, Cyrillic", press(0x6cb, kR, Ctrl, 'r'), "reload"},
      // Russian only: the key's US position decides.
      {"Ctrl+R, Cyrillic only", press(0x6cb, kR, Ctrl), "reload"},
      {"Ctrl+T, Cyrillic only", press(0x6c5, kT, Ctrl), "new-tab"},
      // French swaps A and Q: the key's label counts, not its position.
      {"Ctrl+ the A key on French", press('q', kA, Ctrl), "close-window"},
      {"Ctrl+ the Q key on French", press('a', kQ, Ctrl), nullptr},
      // Typing stays with the page.
      {"t", press('t', kT, None), nullptr},
      {"k", press('k', kK, None), nullptr},
      {"+ (Shift+=)", press('+', kEqual, Shift), nullptr},
      {"keypad plus", press(0xffab, kKpAddKey, None), nullptr},
      {"R", press('R', kR, Shift), nullptr},
      {"space", press(' ', kSpace, None), nullptr},
      {"Ctrl+Shift+R is the page's", press('R', kR, Ctrl | Shift), nullptr},
      {"Ctrl+Alt+R (AltGr on some systems)", press('r', kR, Ctrl | Alt), nullptr},
      {"Super+R is the desktop's", press('r', kR, Super | Ctrl), nullptr},
      {"Alt+R", press('r', kR, Alt), nullptr},
      {"Alt+Shift+1", press('!', kDigit1, Alt | Shift), nullptr},
  };
  // With the update check offered, the table is built in that variant, so both tests cover the
  // entries it brings.
  const std::vector<host::CommandEntry> commands = command_entries(/*offer_update_check=*/true);
  for (const auto& c : cases) {
    // The result points into commands or is nullptr, so commands must outlive got.
    const host::CommandEntry* got = host::shortcut_command(c.key, commands);
    if (c.command) {
      ASSERT_NE(got, nullptr) << c.what;
      EXPECT_EQ(got->id, c.command) << c.what;
      EXPECT_EQ(got->repeats, c.repeats) << c.what << " held down";
    } else {
      // The message after << is built only when the check fails, that is when got is not null, so
      // got->id is never read through nullptr.
      EXPECT_EQ(got, nullptr) << c.what << " gave " << got->id;
    }
  }
}

TEST(CommandTable, EveryAcceleratorIsReadableAndEveryIdUnique) {
  const auto commands = command_entries(/*offer_update_check=*/true);
  EXPECT_TRUE(host::check_accelerators(commands).ok());
  // Each pair is compared once, with j starting after i, so each pair of equal ids gives its own
  // failure.
  for (std::size_t i = 0; i < commands.size(); ++i) {
    for (std::size_t j = i + 1; j < commands.size(); ++j) {
      EXPECT_NE(commands[i].id, commands[j].id);
    }
  }
}

}  // namespace
}  // namespace kx::shell
