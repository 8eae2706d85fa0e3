#pragma once

#include <string>

#include "url/url.h"

namespace kx::shell {

// The URL Standard's ASCII serialisation of the URL's origin ("null" when opaque).
std::string origin_text(const url::Url& u);

}  // namespace kx::shell
