#include "host/rules/command_rate_limit.h"

#include <algorithm>
#include <array>

#include "host/command_names.h"

namespace kx::host {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct Row {
  std::string_view command;
  Allowance allowance;
};

// Each notification stays on screen a while: more than one a second is a flood.
constexpr Allowance kNotify{.burst = 5, .interval = seconds(1)};
// Each print opens a dialog over the window.
constexpr Allowance kPrint{.burst = 3, .interval = seconds(3)};
// Cheap and idempotent, but each is a round through the desktop.
constexpr Allowance kWindowState{.burst = 30, .interval = milliseconds(100)};
// A name the table does not know (never admitted today).
constexpr Allowance kOther{.burst = 5, .interval = seconds(1)};

constexpr std::array kTable{
    Row{commands::kNotify, kNotify},
    Row{commands::kPrint, kPrint},
    Row{commands::kSetBadge, kWindowState},
    Row{commands::kSetTitle, kWindowState},
    Row{commands::kStartDragging, kWindowState},
    Row{commands::kToggleMaximize, kWindowState},
};

constexpr bool has_row(std::string_view command) {
  return std::ranges::any_of(kTable, [&](const Row& r) { return r.command == command; });
}
// Each command has its own pace; a name left out would share the unknown names' bucket.
static_assert(std::ranges::all_of(commands::kHostCommands, has_row));
static_assert(std::ranges::all_of(commands::kWindowCommands, has_row));
static_assert(kTable.size() == commands::kHostCommands.size() + commands::kWindowCommands.size());

}  // namespace

Allowance command_allowance(std::string_view command) {
  const auto row = std::find_if(kTable.begin(), kTable.end(),
                                [&](const Row& r) { return r.command == command; });
  return row == kTable.end() ? kOther : row->allowance;
}

bool admit_command(CommandBudget& budget, std::string_view command, milliseconds now) {
  const Allowance allowance = command_allowance(command);
  // Names the table does not know share one bucket, so the map stays small.
  const bool known =
      std::any_of(kTable.begin(), kTable.end(), [&](const Row& r) { return r.command == command; });
  const std::string_view key = known ? command : std::string_view();
  auto it = budget.buckets.find(key);
  if (it == budget.buckets.end()) {
    it = budget.buckets.emplace(std::string(key), Bucket{.tokens = allowance.burst}).first;
  }
  return take_token(it->second, allowance, now);
}

Error command_rate_refusal(std::string_view command) {
  std::string text = "Command ";
  text += command;
  text += " refused: called too often, try again in a moment";
  return fail(std::move(text));
}

}  // namespace kx::host
