/*
 * Turns a host command's name and JSON argument text into the matching argument struct, or into an
 * error whose text names the command. Members reads the parsed object for one command. It treats
 * null as absent, checks each member's type before reading it, and builds every failure text in
 * one form, "Invalid arguments for <command>: ...".
 */
#include "shell/page/host_command_args.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "host/command_names.h"

namespace kx::shell {

namespace {

using nlohmann::json;

class Members {
 public:
  Members(std::string_view command, const json& object) : command_(command), object_(object) {}

  // Null and a missing member are the same: absent.
  const json* find(const char* key) const {
    const auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) return nullptr;
    return &*it;
  }

  Result<std::optional<std::string>> optional_string(const char* key) const {
    const json* value = find(key);
    if (value == nullptr) return std::optional<std::string>{};
    if (!value->is_string()) return error(std::string(key) + " must be a string");
    return std::optional<std::string>{value->get<std::string>()};
  }

  Result<std::string> string(const char* key) const {
    const json* value = find(key);
    if (value == nullptr) return missing(key);
    if (!value->is_string()) return error(std::string(key) + " must be a string");
    return value->get<std::string>();
  }

  // A JSON number whose value is a whole number in range: 3, 3.0, 3e0 and -0
  // all qualify, as they are the same number to the page that sent it.
  Result<std::uint32_t> count(const char* key) const {
    const json* value = find(key);
    if (value == nullptr) return missing(key);
    constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
    if (value->is_number_unsigned()) {
      const auto n = value->get<std::uint64_t>();
      // An unsigned 4294967296 is over kMax and falls through to the error.
      if (n <= kMax) return static_cast<std::uint32_t>(n);
    } else if (value->is_number_integer()) {
      const auto n = value->get<std::int64_t>();
      if (n >= 0 && n <= kMax) return static_cast<std::uint32_t>(n);
    } else if (value->is_number_float()) {
      // A float qualifies only when it is finite and has no fraction. 3.0 gives 3, -0.0 passes n
      // >= 0 and gives 0, and 3.5 and 1e10 fail.
      const double n = value->get<double>();
      if (std::isfinite(n) && std::trunc(n) == n && n >= 0 && n <= kMax) {
        return static_cast<std::uint32_t>(n);
      }
    }
    return error(std::string(key) + " must be a whole number from 0 to 4294967295");
  }

  Error error(std::string_view what) const {
    std::string text = "Invalid arguments for ";
    text += command_;
    text += ": ";
    text += what;
    return fail(std::move(text));
  }

 private:
  Error missing(const char* key) const { return error(std::string("missing ") + key); }

  std::string_view command_;
  // This is a reference, so the object passed in must outlive this Members.
  const json& object_;
};

}  // namespace

Result<HostCommand> decode_host_command(std::string_view command, std::string_view args_json) {
  if (!commands::is_host_command(command)) return fail("Unknown command " + std::string(command));

  // An empty text keeps this empty object, so a command with no arguments reads every member as
  // missing.
  json args = json::object();
  if (!args_json.empty()) {
    // The parser rejects bad UTF-8 and lone surrogates, so every string taken
    // from here on is valid UTF-8.
    args = json::parse(args_json, nullptr, /*allow_exceptions=*/false);
    if (args.is_discarded()) {
      return Members(command, args).error("not valid JSON");
    }
    // A literal null counts as an empty text; any other value that is not an object fails the
    // check below.
    if (args.is_null()) args = json::object();
  }
  // Built only after args holds its final value, since Members keeps a reference to it.
  const Members m(command, args);
  if (!args.is_object()) return m.error("expected a JSON object");

  // Print takes no members, and any it is given are ignored.
  if (command == commands::kPrint) return HostCommand{PrintArgs{}};
  if (command == commands::kSetBadge) {
    auto count = m.count("count");
    if (!count) return Error{count.error()};
    return HostCommand{SetBadgeArgs{*count}};
  }
  // Both set-title and notify need a title, so it is read before the two are told apart; a missing
  // or non-string title fails either.
  auto title = m.string("title");
  if (!title) return Error{title.error()};
  if (command == commands::kSetTitle) return HostCommand{SetTitleArgs{std::move(*title)}};
  auto body = m.optional_string("body");
  if (!body) return Error{body.error()};
  auto path = m.optional_string("path");
  if (!path) return Error{path.error()};
  return HostCommand{NotifyArgs{std::move(*title), std::move(*body), std::move(*path)}};
}

}  // namespace kx::shell
