#include "host/rules/shortcut_rules.h"

#include <array>
#include <optional>
#include <utility>

namespace kx::host {
namespace {

// X keysyms used here (keysymdef.h).
constexpr std::uint32_t kTab = 0xff09;
constexpr std::uint32_t kIsoLeftTab = 0xfe20;
constexpr std::uint32_t kKp0 = 0xffb0;
constexpr std::uint32_t kKpInsert = 0xff9e;  // keypad 0 with Num Lock off
constexpr std::uint32_t kF1 = 0xffbe;

// The keys an accelerator may name that type no character.
constexpr std::pair<std::string_view, std::uint32_t> kKeyNames[] = {
    {"Tab", kTab},           {"Page_Up", 0xff55}, {"Page_Down", 0xff56}, {"KP_Add", 0xffab},
    {"KP_Subtract", 0xffad}, {"KP_0", kKp0},      {"F1", kF1},           {"F2", kF1 + 1},
    {"F3", kF1 + 2},         {"F4", kF1 + 3},     {"F5", kF1 + 4},       {"F6", kF1 + 5},
    {"F7", kF1 + 6},         {"F8", kF1 + 7},     {"F9", kF1 + 8},       {"F10", kF1 + 9},
    {"F11", kF1 + 10},       {"F12", kF1 + 11},
};

// The characters an accelerator names by their keysym names; letters and
// digits name themselves.
constexpr std::pair<std::string_view, char> kCharacterNames[] = {
    {"plus", '+'},     {"minus", '-'}, {"equal", '='},  {"slash", '/'},
    {"question", '?'}, {"comma", ','}, {"period", '.'}, {"semicolon", ';'},
};

// X keycodes (evdev + 8) of the keys matched by place.
constexpr std::uint16_t kKeycodeDigit1 = 10;  // 1 ... 9, 0 are 10 ... 19
constexpr std::uint16_t kKeycodeKp0 = 90;

// A US keyboard's first level, by keycode, for layouts without any Latin group.
constexpr std::pair<std::uint16_t, std::string_view> kUsRows[] = {
    {10, "1234567890-="},
    {24, "qwertyuiop[]"},
    {38, "asdfghjkl;'`"},
    {51, "\\zxcvbnm,./"},
};

struct Accelerator {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  std::uint32_t keysym = 0;     // a key that types no character; else 0
  std::uint32_t character = 0;  // lower case for a letter; else 0
};

std::optional<Accelerator> parse_accelerator(std::string_view text) {
  Accelerator a;
  while (!text.empty() && text.front() == '<') {
    const auto end = text.find('>');
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view modifier = text.substr(1, end - 1);
    if (modifier == "Control") {
      a.ctrl = true;
    } else if (modifier == "Shift") {
      a.shift = true;
    } else if (modifier == "Alt") {
      a.alt = true;
    } else {
      return std::nullopt;
    }
    text.remove_prefix(end + 1);
  }
  if (text.size() == 1) {
    const char c = text.front();
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) a.character = std::uint32_t(c);
    if (c >= 'A' && c <= 'Z') a.character = std::uint32_t(c - 'A' + 'a');
    return a.character ? std::optional(a) : std::nullopt;
  }
  for (const auto& [name, c] : kCharacterNames) {
    if (name == text) a.character = std::uint32_t(c);
  }
  for (const auto& [name, keysym] : kKeyNames) {
    if (name == text) a.keysym = keysym;
  }
  if (!a.character && !a.keysym) return std::nullopt;
  return a;
}

bool is_ascii(std::uint32_t keyval) {
  return keyval >= 0x20 && keyval <= 0x7e;
}

std::uint32_t ascii_lower(std::uint32_t keyval) {
  return (keyval >= 'A' && keyval <= 'Z') ? keyval + ('a' - 'A') : keyval;
}

// The character the key's label means: the active layout's when it is Latin,
// else the key's Latin meaning, else its US place; 0 for none.
std::uint32_t latin_character(const KeyPress& key) {
  if (is_ascii(key.keyval)) return ascii_lower(key.keyval);
  if (is_ascii(key.latin_keyval)) return ascii_lower(key.latin_keyval);
  for (const auto& [first, row] : kUsRows) {
    if (key.keycode >= first && key.keycode < first + row.size()) {
      return std::uint32_t(row[key.keycode - first]);
    }
  }
  return 0;
}

// The digit at the key's place on the digit row; 0 for another key.
std::uint32_t digit_row_character(const KeyPress& key) {
  if (key.keycode < kKeycodeDigit1 || key.keycode >= kKeycodeDigit1 + 10) return 0;
  return std::uint32_t("1234567890"[key.keycode - kKeycodeDigit1]);
}

struct Press {
  const KeyPress& key;
  bool shift;
  std::uint32_t keyval;
};

bool same_modifiers(const Accelerator& a, const Press& p) {
  return a.ctrl == p.key.ctrl && a.shift == p.shift && a.alt == p.key.alt;
}

bool sends(const Accelerator& a, const Press& p) {
  if (!a.keysym) return false;
  if (a.keysym == p.keyval) return true;
  return a.keysym == kKp0 && (p.keyval == kKpInsert || p.key.keycode == kKeycodeKp0);
}

// The first command with an accelerator that `matches`.
template <class Matches>
const CommandEntry* first_match(std::span<const CommandEntry> commands, const Press& press,
                                Matches matches) {
  for (const auto& command : commands) {
    for (const auto& text : command.accelerators) {
      const auto a = parse_accelerator(text);
      if (a && same_modifiers(*a, press) && matches(*a)) return &command;
    }
  }
  return nullptr;
}

}  // namespace

Result<void> check_accelerators(std::span<const CommandEntry> commands) {
  for (const auto& command : commands) {
    for (const auto& text : command.accelerators) {
      if (!parse_accelerator(text)) {
        return fail("the command \"" + command.id + "\" has an unknown accelerator \"" + text +
                    "\"");
      }
    }
  }
  return {};
}

const CommandEntry* shortcut_command(const KeyPress& key, std::span<const CommandEntry> commands) {
  if (key.super || (key.ctrl && key.alt)) return nullptr;
  const bool left_tab = key.keyval == kIsoLeftTab;
  const Press press{
      .key = key, .shift = key.shift || left_tab, .keyval = left_tab ? kTab : key.keyval};
  if (auto* c = first_match(commands, press, [&](const Accelerator& a) { return sends(a, press); }))
    return c;
  // The label before the place: Shift+0 on a German keyboard types "=".
  if (const std::uint32_t c = latin_character(key)) {
    if (auto* found =
            first_match(commands, press, [c](const Accelerator& a) { return a.character == c; }))
      return found;
  }
  if (const std::uint32_t d = digit_row_character(key)) {
    return first_match(commands, press, [d](const Accelerator& a) { return a.character == d; });
  }
  return nullptr;
}

}  // namespace kx::host
