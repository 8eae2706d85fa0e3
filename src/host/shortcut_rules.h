#pragma once

// Which key presses are the shell's keyboard shortcuts, and which command id
// each produces. The rule works on plain numbers (X keysyms, which are GDK's
// keyvals, and X keycodes) so it can be tested without a display.
//
// Layouts. A shortcut is the key whose label the user reads in the active
// layout: Ctrl+Z on a German keyboard is the key marked Z. When the active
// layout does not give a Latin character (Cyrillic, Greek, ...), the key's
// meaning in the first installed layout that does is used, and when no
// installed layout has one, the key's position on a US keyboard. Symbol
// shortcuts (plus, minus, "/", "?") are matched on what the key types, so
// Ctrl+plus zooms in whether plus needs Shift (US) or not (German); the digit
// row and the keypad are matched on the key itself, so Alt+1 switches tabs on
// a French keyboard, where the key types "&".
//
// The page keeps what the user types: a key without Ctrl or Alt is never a
// shortcut, except F1 and F5.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kx::host {

struct KeyPress {
  std::uint32_t keyval = 0;  // what the active layout gives, Shift applied
  std::uint32_t latin_keyval =
      0;                      // the key's first-level keyval in the first Latin layout; 0: none
  std::uint16_t keycode = 0;  // the X keycode (evdev code + 8)
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool super = false;  // Super, Hyper or Meta: the desktop's, never ours
};

// The command id of a shortcut, or nullopt when the press belongs to the page.
std::optional<std::string_view> shortcut_command(const KeyPress& key);

// Whether holding the shortcut down may run its command again: zooming and
// moving between tabs do; print, close, reload and the rest run once a press.
bool shortcut_repeats(std::string_view command);

// The shortcut a menu shows beside a command, in GTK's accelerator notation
// ("<Control>r"); nullopt for commands without one.
std::optional<std::string_view> shortcut_accelerator(std::string_view command);

}  // namespace kx::host
