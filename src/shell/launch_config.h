#pragma once

#include <string_view>

#include "common/result.h"
#include "url/url.h"

namespace kx::shell {

// Parses and checks the base URL text. The error is the complete fatal start-up
// text ("KORVEXA_URL is geen geldige URL: …" or "KORVEXA_URL moet https zijn …").
Result<url::Url> resolve_launch_config(std::string_view base_url_text);

}  // namespace kx::shell
