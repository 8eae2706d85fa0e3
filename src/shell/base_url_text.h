#pragma once

#include <string_view>

namespace kx::build {
// The base URL text fixed when this executable was built (KORVEXA_URL at configure
// time, else the public origin). Defined in a file generated per executable.
std::string_view base_url_text();
// The service's public origin whose pages the access policy admits: the build's
// (KORVEXA_PUBLIC_ORIGIN) in the product, a test host in test builds.
std::string_view public_origin_text();
}  // namespace kx::build
