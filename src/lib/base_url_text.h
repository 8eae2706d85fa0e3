#pragma once

#include <string_view>

namespace kx::build {
// The base URL text fixed when this executable was built (KORVEXA_URL at configure
// time, else the public origin). Defined in a file generated per executable.
std::string_view base_url_text();
}  // namespace kx::build
