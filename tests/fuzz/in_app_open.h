#pragma once

// What the fuzz targets that end in opening an in-app path check about the
// script the shell ran for it: the path arrives in the page as data.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "korvexa/build_config.h"
#include "shell/page/in_app_path.h"

namespace kx::fuzz {

// The string arguments the in-app open script passes to its function, read as
// JSON: the script ends in "})(" followed by the arguments and ")".
inline std::optional<nlohmann::json> script_arguments(std::string_view script) {
  const auto open = script.find("})(");
  if (open == std::string_view::npos || !script.ends_with(')')) return std::nullopt;
  const std::string_view args = script.substr(open + 3, script.size() - open - 4);
  auto parsed = nlohmann::json::parse("[" + std::string(args) + "]", nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

// `script` opens exactly `path`, an accepted in-app path, on `origin`, for a
// document of `origin` or of the built-in pages.
inline void check_in_app_open(std::string_view script, const std::string& path,
                              const std::string& origin) {
  KX_FUZZ_CHECK(shell::check_in_app_path(path) == path);
  const auto args = script_arguments(script);
  KX_FUZZ_CHECK(args.has_value());
  KX_FUZZ_CHECK(*args == nlohmann::json::array({path, origin, std::string(build::kAssetOrigin)}));
}

}  // namespace kx::fuzz
