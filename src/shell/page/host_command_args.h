#pragma once

// The arguments of the four host commands, decoded from the JSON text the page
// passed to the invoke function. A call whose arguments do not fit is rejected
// before the command runs; members a command does not know are ignored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/result.h"

namespace kx::shell {

struct NotifyArgs {
  std::string title;
  std::optional<std::string> body;
  std::optional<std::string> path;
  bool operator==(const NotifyArgs&) const = default;
};

struct PrintArgs {
  bool operator==(const PrintArgs&) const = default;
};

struct SetBadgeArgs {
  std::uint32_t count = 0;
  bool operator==(const SetBadgeArgs&) const = default;
};

struct SetTitleArgs {
  std::string title;
  bool operator==(const SetTitleArgs&) const = default;
};

using HostCommand = std::variant<NotifyArgs, PrintArgs, SetBadgeArgs, SetTitleArgs>;

// `args_json` is a JSON object (an empty text or null means no arguments).
// Optional members given as null are absent. Strings come out as valid UTF-8.
// A name that is not a host command is an error as well.
Result<HostCommand> decode_host_command(std::string_view command, std::string_view args_json);

}  // namespace kx::shell
