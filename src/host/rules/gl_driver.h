#pragma once

// What the host concludes from the GL devices and drivers it finds.

#include <string_view>

namespace kx::host {

// Whether the driver with this name (as Mesa reports it through
// EGL_MESA_query_driver) draws on the CPU instead of a graphics card.
bool is_software_gl_driver(std::string_view driver_name);

// Whether a file in /dev/dri with this name is a render node: a graphics device
// that programs may draw with.
bool is_render_node(std::string_view file_name);

}  // namespace kx::host
