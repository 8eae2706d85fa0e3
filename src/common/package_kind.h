#pragma once

#include <string_view>

namespace kx::build {

// How this executable was packaged: "bundle" (the self-contained Linux bundle,
// which updates itself in place), "deb" (updated through its package archive),
// "nsis" or "msi" on Windows, or "unknown" (a developer build). Only builds
// that can install an update themselves run update checks.
std::string_view package_kind();

// True for the kinds whose update the shell installs itself.
bool package_kind_updates_itself(std::string_view kind);

}  // namespace kx::build
