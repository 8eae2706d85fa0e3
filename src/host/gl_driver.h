#pragma once

// What the host concludes from the name of the GL driver that serves the display.

#include <string_view>

namespace kx::host {

// Whether the driver with this name (as Mesa reports it through
// EGL_MESA_query_driver) draws on the CPU instead of a graphics card.
bool is_software_gl_driver(std::string_view driver_name);

}  // namespace kx::host
