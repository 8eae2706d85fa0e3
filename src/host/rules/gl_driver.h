#pragma once

// Whether the host's web views draw with accelerated compositing, from the GL
// devices and driver the host finds.

#include <functional>
#include <optional>
#include <span>
#include <string>

namespace kx::host {

// Whether compositing is to be turned off: no render node among `dri_files`
// (the names in /dev/dri) and the GL library names a driver that draws on the
// CPU. `driver_name` is asked only when there is no render node, for it sets up
// a display connection of its own; it gives nothing when the library does not
// name its driver, and then the engine's own policy stays.
bool draws_only_in_software(std::span<const std::string> dri_files,
                            const std::function<std::optional<std::string>()>& driver_name);

}  // namespace kx::host
