#pragma once

// What a new-link event asks for: its payload is a JSON array of URL strings,
// and the first link that names an in-app path wins.

#include <optional>
#include <string>
#include <string_view>

namespace kx {

// The in-app path of the first link in `payload` that yields one by the
// deep-link path rule; nothing when none does, or when the payload is not
// exactly a JSON array (white space around it allowed) of strings that each
// parse as an absolute URL.
std::optional<std::string> deep_link_payload_path(std::string_view payload);

}  // namespace kx
