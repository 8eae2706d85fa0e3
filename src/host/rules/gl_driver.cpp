#include "host/rules/gl_driver.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace kx::host {
namespace {

// Whether the driver with this name (as Mesa reports it through
// EGL_MESA_query_driver) draws on the CPU instead of a graphics card.
bool is_software_gl_driver(std::string_view driver_name) {
  // "swrast" is how Mesa names its rasteriser (llvmpipe or softpipe behind it),
  // "kms_swrast" the same drawing into buffers of a display device.
  constexpr std::array<std::string_view, 4> kSoftware = {"swrast", "kms_swrast", "llvmpipe",
                                                         "softpipe"};
  for (const auto name : kSoftware) {
    if (driver_name == name) return true;
  }
  return false;
}

// A render node: a graphics device that programs may draw with.
bool is_render_node(std::string_view file_name) {
  return file_name.starts_with("renderD");
}

}  // namespace

bool draws_only_in_software(std::span<const std::string> dri_files,
                            const std::function<std::optional<std::string>()>& driver_name) {
  if (std::ranges::any_of(dri_files, [](const std::string& name) { return is_render_node(name); }))
    return false;
  const std::optional<std::string> driver = driver_name();
  return driver && is_software_gl_driver(*driver);
}

}  // namespace kx::host
