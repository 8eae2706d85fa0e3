#include "host/rules/gl_driver.h"

#include <array>

namespace kx::host {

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

bool is_render_node(std::string_view file_name) {
  return file_name.starts_with("renderD");
}

}  // namespace kx::host
