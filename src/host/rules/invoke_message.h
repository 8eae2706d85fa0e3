#pragma once

// What the invoke channel's relay posts to the host for one call.

#include <optional>
#include <string>
#include <string_view>

namespace kx::host {

struct InvokeMessage {
  std::string command;
  std::string args_json;     // the arguments as the page serialised them
  std::string document_url;  // the calling document's address when it called
  // A random text the relay of the calling document keeps while the call is
  // open; the host asks a window's own document whether it holds it, which
  // tells that window's calls from those of views that share its channel.
  std::string caller_token;
};

// The message of `text` (a JSON object with the string members "command",
// "args", "url" and "token"), or nothing for anything else.
std::optional<InvokeMessage> parse_invoke_message(std::string_view text);

}  // namespace kx::host
