/*
 * Serialises the page configuration to JSON and splices it into the init script resource at each
 * placeholder.
 */
#include "shell/page/page_config.h"

#include <nlohmann/json.hpp>

#include "resources/kInitScript.h"

namespace kx::shell {

namespace {
constexpr std::string_view kPlaceholder = "__KX_CONFIG__";
}

std::string serialize(const PageConfig& config) {
  // nlohmann's object keeps its keys in a std::map, so they come out in byte order.
  const nlohmann::json object = {
      {"base", config.base},
      {"platform", config.platform},
      {"startPath", config.start_path},
      {"version", config.version},
  };
  // Gives compact output, and bytes that are not UTF-8 become U+FFFD instead of throwing.
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string_view init_script_template() {
  return resources::kInitScript;
}

std::string build_init_script(std::string_view serialized_config) {
  const std::string_view script = init_script_template();
  std::string out;
  out.reserve(script.size() + serialized_config.size());
  std::size_t from = 0;
  // Each search starts after the last placeholder found in the template, so the inserted
  // configuration is never scanned. A script without a placeholder comes out unchanged.
  for (std::size_t at = script.find(kPlaceholder); at != std::string_view::npos;
       at = script.find(kPlaceholder, from)) {
    out.append(script.substr(from, at - from));
    out.append(serialized_config);
    from = at + kPlaceholder.size();
  }
  out.append(script.substr(from));
  return out;
}

}  // namespace kx::shell
