#pragma once

// Which key presses are the window's keyboard shortcuts, and which of its
// commands each one runs. The rule works on plain numbers (X keysyms, which
// are GDK's keyvals, and X keycodes) and on the window's command table, so it
// can be tested without a display.
//
// An accelerator names its modifiers and one key, in GTK's notation. A press
// matches it when Ctrl, Shift and Alt are exactly the accelerator's (a symbol
// that one layout types with Shift and another without needs both forms in
// the table) and its key is the accelerator's:
//   - a key that types no character (Tab, Page_Down, F5, the keypad's) by what
//     it sends; Shift+Tab sends ISO_Left_Tab, which counts as Shift and Tab,
//     and the keypad's 0 counts also by its place (it sends Insert without
//     Num Lock);
//   - a character by the key's label in the active layout: Ctrl+Z on a German
//     keyboard is the key marked Z. When the active layout gives no Latin
//     character (Cyrillic, Greek, ...), the key's meaning in the first
//     installed layout that does counts, and when none does, its place on a
//     US keyboard;
//   - a digit also by its place on the digit row, so Alt+1 is the same key on
//     a French keyboard, where it types "&".
// Super (the desktop's) and Ctrl together with Alt (AltGr on some systems)
// are never a shortcut.

#include <cstdint>
#include <span>
#include <string_view>

#include "common/result.h"
#include "host/host.h"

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

// An error naming the first accelerator of `commands` this rule cannot read.
Result<void> check_accelerators(std::span<const CommandEntry> commands);

// The command a press runs, or nullptr when the press belongs to the page. The
// first command in the table that has a matching accelerator wins.
const CommandEntry* shortcut_command(const KeyPress& key, std::span<const CommandEntry> commands);

}  // namespace kx::host
