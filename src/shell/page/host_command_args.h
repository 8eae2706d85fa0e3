#pragma once

// The arguments of the four host commands, decoded from the JSON text the page
// passed to the invoke function. A call whose arguments do not fit is rejected
// before the command runs; members a command does not know are ignored.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/result.h"
#include "host/command_names.h"

namespace kx::shell {

// Each type carries the name of the command it belongs to.
struct NotifyArgs {
  static constexpr std::string_view kName = commands::kNotify;
  std::string title;
  std::optional<std::string> body;
  std::optional<std::string> path;
  bool operator==(const NotifyArgs&) const = default;
};

struct PrintArgs {
  static constexpr std::string_view kName = commands::kPrint;
  bool operator==(const PrintArgs&) const = default;
};

struct SetBadgeArgs {
  static constexpr std::string_view kName = commands::kSetBadge;
  std::uint32_t count = 0;
  bool operator==(const SetBadgeArgs&) const = default;
};

struct SetTitleArgs {
  static constexpr std::string_view kName = commands::kSetTitle;
  std::string title;
  bool operator==(const SetTitleArgs&) const = default;
};

using HostCommand = std::variant<NotifyArgs, PrintArgs, SetBadgeArgs, SetTitleArgs>;

template <class Variant>
struct CommandNames;
template <class... Args>
struct CommandNames<std::variant<Args...>> {
  static constexpr std::array<std::string_view, sizeof...(Args)> value{Args::kName...};
};
// One argument type per host command, in the order of the list.
static_assert(CommandNames<HostCommand>::value == commands::kHostCommands);

// `args_json` is a JSON object (an empty text or null means no arguments).
// Optional members given as null are absent. Strings come out as valid UTF-8.
// A name that is not a host command is an error as well.
Result<HostCommand> decode_host_command(std::string_view command, std::string_view args_json);

}  // namespace kx::shell
