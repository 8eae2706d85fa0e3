#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kx::updates {

// SHA-256 of a package, lower-case hex: how a failed update is remembered.
std::string package_digest(std::span<const std::uint8_t> package);

}  // namespace kx::updates
