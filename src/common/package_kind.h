#pragma once

#include <cstddef>
#include <string_view>

namespace kx::build {

// How this executable was packaged: "bundle" (the self-contained Linux bundle,
// which updates itself in place), "deb" (updated through its package archive),
// "nsis" or "msi" on Windows, or "unknown" (a developer build). Only builds
// that can install an update themselves run update checks.
std::string_view package_kind();

// True for the kinds whose update the shell installs itself.
bool package_kind_updates_itself(std::string_view kind);

// The marker that packaging writes into the executable: the kind's name, then
// zero bytes up to this size.
inline constexpr std::size_t kPackageKindMarkerSize = 32;

// The kind a marker names; "unknown" for anything but a known kind's name
// followed by zero bytes only.
std::string_view package_kind_from_marker(std::string_view marker);

}  // namespace kx::build
