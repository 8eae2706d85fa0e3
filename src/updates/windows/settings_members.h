#pragma once

// Members of a JSON settings section, for the updater's settings and the
// Windows installer's: keys are camelCase, their kebab-case forms are accepted
// too, and giving both is an error.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace kx::updates {

// The member under its camelCase or kebab-case name (an empty kebab name has
// no such form); null when neither is given.
Result<const nlohmann::json*> find_setting(const nlohmann::json& object, std::string_view camel,
                                           std::string_view kebab);

// A list of texts; `name` names the setting in the error.
Result<std::vector<std::string>> read_string_list(const nlohmann::json& value,
                                                  std::string_view name);

}  // namespace kx::updates
