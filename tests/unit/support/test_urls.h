#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "url/url.h"

namespace kx::testing {

// A URL the test itself writes; one that does not parse is a fault in the test.
inline url::Url parse_or_die(std::string_view text) {
  auto u = url::parse(text);
  if (!u) throw std::runtime_error("test URL does not parse: " + std::string(text));
  return std::move(u).value();
}

}  // namespace kx::testing
