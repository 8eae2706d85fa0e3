/*
 * Parses the relay's JSON without exceptions and accepts only an object whose four members are all
 * strings.
 */
#include "host/rules/invoke_message.h"

#include <nlohmann/json.hpp>

namespace kx::host {

std::optional<InvokeMessage> parse_invoke_message(std::string_view text) {
  // Malformed text yields a discarded value, which is_object rejects.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return std::nullopt;
  const auto string_member = [&j](const char* key) -> const std::string* {
    const auto it = j.find(key);
    // A missing member, or one of another type (args sent as an object), gives null and rejects
    // the whole message.
    return it != j.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
  };
  const std::string* command = string_member("command");
  const std::string* args = string_member("args");
  const std::string* url = string_member("url");
  const std::string* token = string_member("token");
  if (!command || !args || !url || !token) return std::nullopt;
  return InvokeMessage{*command, *args, *url, *token};
}

}  // namespace kx::host
