#include "host/shortcut_rules.h"

#include <array>
#include <utility>

namespace kx::host {
namespace {

// X keysyms used here (keysymdef.h).
constexpr std::uint32_t kTab = 0xff09;
constexpr std::uint32_t kIsoLeftTab = 0xfe20;
constexpr std::uint32_t kPageUp = 0xff55;
constexpr std::uint32_t kPageDown = 0xff56;
constexpr std::uint32_t kF1 = 0xffbe;
constexpr std::uint32_t kF5 = 0xffc2;
constexpr std::uint32_t kKpAdd = 0xffab;
constexpr std::uint32_t kKpSubtract = 0xffad;
constexpr std::uint32_t kKp0 = 0xffb0;
constexpr std::uint32_t kKpInsert = 0xff9e;  // keypad 0 with Num Lock off

// X keycodes (evdev + 8) of the keys matched by position.
constexpr std::uint16_t kKeycodeDigit1 = 10;  // 1 ... 9 are 10 ... 18
constexpr std::uint16_t kKeycodeDigit0 = 19;
constexpr std::uint16_t kKeycodeKp0 = 90;

// The US keyboard's first-level keysym of each key that carries a shortcut,
// for layouts without any Latin group.
constexpr std::array<std::pair<std::uint16_t, char>, 12> kUsPositions = {{
    {27, 'r'},
    {28, 't'},
    {30, 'u'},
    {33, 'p'},
    {24, 'q'},
    {25, 'w'},
    {45, 'k'},
    {59, ','},
    {61, '/'},
    {20, '-'},
    {21, '='},
    {19, '0'},
}};

bool is_ascii(std::uint32_t keyval) {
  return keyval >= 0x20 && keyval <= 0x7e;
}

std::uint32_t ascii_lower(std::uint32_t keyval) {
  return (keyval >= 'A' && keyval <= 'Z') ? keyval + ('a' - 'A') : keyval;
}

// The character the press means for matching: the active layout's when it is
// Latin, else the key's Latin meaning, else its US position; 0 for none.
std::uint32_t latin_character(const KeyPress& key) {
  if (is_ascii(key.keyval)) return ascii_lower(key.keyval);
  if (is_ascii(key.latin_keyval)) return ascii_lower(key.latin_keyval);
  for (const auto& [code, c] : kUsPositions) {
    if (code == key.keycode) return std::uint32_t(c);
  }
  return 0;
}

std::optional<std::string_view> ctrl_shortcut(const KeyPress& key) {
  // Keys that are shortcuts with or without Shift, because Shift is how some
  // layouts type them or because Shift is part of the shortcut.
  switch (key.keyval) {
    case kTab:
      return key.shift ? "prev-tab" : "next-tab";
    case kIsoLeftTab:
      return "prev-tab";
    case kPageDown:
      if (!key.shift) return "next-tab";
      return std::nullopt;
    case kPageUp:
      if (!key.shift) return "prev-tab";
      return std::nullopt;
    case kKpAdd:
      return "zoom-in";
    case kKpSubtract:
      return "zoom-out";
    case kKp0:
    case kKpInsert:
      return "zoom-reset";
    default:
      break;
  }
  if (key.keycode == kKeycodeKp0) return "zoom-reset";

  const std::uint32_t c = latin_character(key);
  switch (c) {
    case '+':
    case '=':
      return "zoom-in";
    case '-':
      return "zoom-out";
    case '/':
    case '?':
      return "shortcuts";
    default:
      break;
  }
  // The 0 of the digit row, unshifted: on a German keyboard Shift+0 types "=".
  if (key.keycode == kKeycodeDigit0 && !key.shift) return "zoom-reset";
  if (c == '0' && !key.shift) return "zoom-reset";

  if (key.shift) {
    if (c == 'w') return "close-window";
    return std::nullopt;
  }
  switch (c) {
    case 'r':
      return "reload";
    case 'p':
      return "print";
    case 'q':
      return "close-window";
    case 't':
      return "new-tab";
    case 'w':
      return "close-tab";
    case 'k':
      return "search";
    case 'u':
      return "upload";
    case ',':
      return "settings";
    default:
      return std::nullopt;
  }
}

std::optional<std::string_view> alt_shortcut(const KeyPress& key) {
  static constexpr std::array<std::string_view, 9> kTabs = {
      "tab-1", "tab-2", "tab-3", "tab-4", "tab-5", "tab-6", "tab-7", "tab-8", "tab-9"};
  if (key.shift) return std::nullopt;
  if (key.keycode >= kKeycodeDigit1 && key.keycode < kKeycodeDigit1 + 9) {
    return kTabs[std::size_t(key.keycode - kKeycodeDigit1)];
  }
  if (key.keyval >= '1' && key.keyval <= '9') return kTabs[std::size_t(key.keyval - '1')];
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> shortcut_command(const KeyPress& key) {
  if (key.super) return std::nullopt;
  if (key.ctrl && key.alt) return std::nullopt;
  if (key.ctrl) return ctrl_shortcut(key);
  if (key.alt) return alt_shortcut(key);
  if (key.shift) return std::nullopt;
  if (key.keyval == kF1) return "help";
  if (key.keyval == kF5) return "reload";
  return std::nullopt;
}

bool shortcut_repeats(std::string_view command) {
  return command == "zoom-in" || command == "zoom-out" || command == "next-tab" ||
         command == "prev-tab";
}

std::optional<std::string_view> shortcut_accelerator(std::string_view command) {
  static constexpr std::pair<std::string_view, std::string_view> kShown[] = {
      {"reload", "<Control>r"},
      {"zoom-in", "<Control>plus"},
      {"zoom-out", "<Control>minus"},
      {"zoom-reset", "<Control>0"},
      {"print", "<Control>p"},
      {"close-window", "<Control>q"},
      {"help", "F1"},
      {"settings", "<Control>comma"},
      {"shortcuts", "<Control>slash"},
      {"new-tab", "<Control>t"},
      {"close-tab", "<Control>w"},
      {"next-tab", "<Control>Tab"},
      {"prev-tab", "<Control><Shift>Tab"},
      {"search", "<Control>k"},
      {"upload", "<Control>u"},
  };
  for (const auto& [id, accel] : kShown) {
    if (id == command) return accel;
  }
  return std::nullopt;
}

}  // namespace kx::host
