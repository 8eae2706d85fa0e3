#pragma once

// How the deep-link service reads an argument list.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "url/url.h"

namespace kx::host {

// The deep link in `args` (the arguments after the program path): only a list of
// exactly one argument that parses as an absolute URL whose scheme is one of
// `schemes` carries one.
std::optional<url::Url> deep_link_from_args(std::span<const std::string> args,
                                            std::span<const std::string> schemes);

}  // namespace kx::host
