#pragma once

// Key presses as a pc105 keyboard under X reports them, for the tests of the
// shortcut rule and of the window's command table.

#include <cstdint>

#include "host/rules/shortcut_rules.h"

namespace kx::testing::keys {

// X keycodes of a pc105 keyboard (evdev + 8).
constexpr std::uint16_t kR = 27, kT = 28, kW = 25, kK = 45, kQ = 24, kP = 33, kU = 30, kComma = 59,
                        kSlash = 61, kMinus = 20, kEqual = 21, kDigit0 = 19, kDigit1 = 10,
                        kDigit9 = 18, kTabKey = 23, kPgUp = 112, kPgDn = 117, kF1Key = 67,
                        kF5Key = 71, kKpAddKey = 86, kKpSubKey = 82, kKp0Key = 90, kGermanPlus = 35,
                        kA = 38, kSpace = 65;

enum Mods : unsigned { None = 0, Ctrl = 1, Shift = 2, Alt = 4, Super = 8 };

inline host::KeyPress press(std::uint32_t keyval, std::uint16_t keycode, unsigned mods,
                            std::uint32_t latin = 0) {
  return host::KeyPress{.keyval = keyval,
                        .latin_keyval = latin,
                        .keycode = keycode,
                        .ctrl = (mods & Ctrl) != 0,
                        .shift = (mods & Shift) != 0,
                        .alt = (mods & Alt) != 0,
                        .super = (mods & Super) != 0};
}

}  // namespace kx::testing::keys
