#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace kx::updates {

struct StrictJson {
  nlohmann::json value;
  // The first member name that appeared twice in one object, at any depth.
  // The JSON reader itself keeps the last value silently, so this is the only
  // trace of the repetition.
  std::optional<std::string> duplicate_member;
};

// Fails only when `text` is not JSON.
Result<StrictJson> parse_json_tracking_duplicates(std::string_view text);

}  // namespace kx::updates
