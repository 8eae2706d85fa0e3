/*
 * Reads a deep link from command-line arguments: exactly one argument that parses as a URL with a
 * listed scheme, otherwise nothing.
 */
#include "host/rules/deep_link_args.h"

#include <algorithm>

namespace kx::host {

std::optional<url::Url> deep_link_from_args(std::span<const std::string> args,
                                            std::span<const std::string> schemes) {
  if (args.size() != 1) return std::nullopt;
  auto parsed = url::parse(args.front());
  if (!parsed) return std::nullopt;
  if (std::find(schemes.begin(), schemes.end(), parsed->scheme) == schemes.end())
    return std::nullopt;
  return std::move(parsed).value();
}

}  // namespace kx::host
