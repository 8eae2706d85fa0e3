/*
 * Tests the application's built-in shortcut table. shortcut_command maps a KeyPress to a command
 * id, or to nothing when the page should receive the key, and shortcut_repeats tells which ids act
 * again while the key is held. The press helper builds each KeyPress from a keyval, an X keycode,
 * a modifier mask and an optional keyval from a Latin layout group.
 */
#include "host/shortcut_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace kx::host {
namespace {

// X keycodes of a pc105 keyboard (evdev + 8).
constexpr std::uint16_t kR = 27, kT = 28, kW = 25, kK = 45, kQ = 24, kP = 33, kU = 30, kComma = 59,
                        kSlash = 61, kMinus = 20, kEqual = 21, kDigit0 = 19, kDigit1 = 10,
                        kDigit9 = 18, kTabKey = 23, kPgUp = 112, kPgDn = 117, kF1Key = 67,
                        kF5Key = 71, kKpAddKey = 86, kKpSubKey = 82, kKp0Key = 90, kGermanPlus = 35,
                        kA = 38, kSpace = 65;

// Bit flags, combined with | in the cases; press turns each bit into its own boolean.
enum Mods : unsigned { None = 0, Ctrl = 1, Shift = 2, Alt = 4, Super = 8 };

// latin stays 0 unless a case models a second, Latin layout group, as the Cyrillic layout with a
// US group does.
KeyPress press(std::uint32_t keyval, std::uint16_t keycode, unsigned mods,
               std::uint32_t latin = 0) {
  return KeyPress{.keyval = keyval,
                  .latin_keyval = latin,
                  .keycode = keycode,
                  .ctrl = (mods & Ctrl) != 0,
                  .shift = (mods & Shift) != 0,
                  .alt = (mods & Alt) != 0,
                  .super = (mods & Super) != 0};
}

// The cases fix how a key is chosen. The typed character decides first, so Ctrl with the French A
// key, which types q, gives close-window. When the character names nothing, as with à or & on a
// digit key or a Cyrillic letter without a Latin group, the key's position decides. Shift pairs
// such as Ctrl+plus typed as Shift+= and Ctrl+Shift+W match, but Ctrl+Shift+R, Alt+Shift+1,
// Super+Ctrl+R and Ctrl+Alt+R all go to the page.
TEST(ShortcutCommand, Table) {
  struct Case {
    const char* what;
    KeyPress key;
    const char* command;  // nullptr: the page gets the key
  };
  const Case cases[] = {
      {"Ctrl+R", press('r', kR, Ctrl), "reload"},
      {"Ctrl+R with Caps Lock", press('R', kR, Ctrl), "reload"},
      {"F5", press(0xffc2, kF5Key, None), "reload"},
      {"Ctrl+F5 is the page's", press(0xffc2, kF5Key, Ctrl), nullptr},
      {"Ctrl+plus, US (Shift+=)", press('+', kEqual, Ctrl | Shift), "zoom-in"},
      {"Ctrl+=", press('=', kEqual, Ctrl), "zoom-in"},
      {"Ctrl+plus, German key", press('+', kGermanPlus, Ctrl), "zoom-in"},
      {"Ctrl+keypad plus", press(0xffab, kKpAddKey, Ctrl), "zoom-in"},
      {"Ctrl+minus", press('-', kMinus, Ctrl), "zoom-out"},
      {"Ctrl+keypad minus", press(0xffad, kKpSubKey, Ctrl), "zoom-out"},
      {"Ctrl+0", press('0', kDigit0, Ctrl), "zoom-reset"},
      {"Ctrl+keypad 0", press(0xffb0, kKp0Key, Ctrl), "zoom-reset"},
      {"Ctrl+keypad 0 without Num Lock", press(0xff9e, kKp0Key, Ctrl), "zoom-reset"},
      {"Ctrl+0 on French (types à)", press(0xe0, kDigit0, Ctrl), "zoom-reset"},
      {"Ctrl+Shift+0 on German types =", press('=', kDigit0, Ctrl | Shift), "zoom-in"},
      {"Ctrl+P", press('p', kP, Ctrl), "print"},
      {"Ctrl+Q", press('q', kQ, Ctrl), "close-window"},
      {"Ctrl+Shift+W", press('W', kW, Ctrl | Shift), "close-window"},
      {"Ctrl+W", press('w', kW, Ctrl), "close-tab"},
      {"F1", press(0xffbe, kF1Key, None), "help"},
      {"Shift+F1 is the page's", press(0xffbe, kF1Key, Shift), nullptr},
      {"Ctrl+comma", press(',', kComma, Ctrl), "settings"},
      {"Ctrl+T", press('t', kT, Ctrl), "new-tab"},
      {"Ctrl+Tab", press(0xff09, kTabKey, Ctrl), "next-tab"},
      {"Ctrl+Shift+Tab", press(0xfe20, kTabKey, Ctrl | Shift), "prev-tab"},
      {"Ctrl+Page Down", press(0xff56, kPgDn, Ctrl), "next-tab"},
      {"Ctrl+Page Up", press(0xff55, kPgUp, Ctrl), "prev-tab"},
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
  for (const auto& c : cases) {
    const auto got = shortcut_command(c.key);
    if (c.command) {
      EXPECT_EQ(got, std::optional<std::string_view>(c.command)) << c.what;
    } else {
      // value_or gives the failure message a string even when got is empty, which is exactly the
      // passing case here.
      EXPECT_EQ(got, std::nullopt) << c.what << " gave " << std::string(got.value_or(""));
    }
  }
}

// Only the two stepwise zoom commands and the two tab moves repeat; zoom-reset, the numbered tabs
// and the single actions do not.
TEST(ShortcutRepeats, OnlyZoomAndTabMovesRepeat) {
  for (const char* id : {"zoom-in", "zoom-out", "next-tab", "prev-tab"}) {
    EXPECT_TRUE(shortcut_repeats(id)) << id;
  }
  for (const char* id : {"reload", "print", "close-window", "close-tab", "new-tab", "help",
                         "zoom-reset", "tab-1", "search"}) {
    EXPECT_FALSE(shortcut_repeats(id)) << id;
  }
}

}  // namespace
}  // namespace kx::host
