#pragma once

#include <string>
#include <string_view>

namespace kx::shell {

// The configuration object every page of the main window finds as
// window.__KORVEXA_DESKTOP__.
struct PageConfig {
  std::string base;        // origin text of the base URL
  std::string platform;    // "linux" in this build
  std::string start_path;  // key "startPath"
  std::string version;
};

// Compact JSON, keys in byte order: base, platform, startPath, version.
std::string serialize(const PageConfig& config);

// The page init script (a resource of the program) with every __KX_CONFIG__
// replaced by the serialised configuration object.
std::string build_init_script(std::string_view serialized_config);
std::string_view init_script_template();

}  // namespace kx::shell
