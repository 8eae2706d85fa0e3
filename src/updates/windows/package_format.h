#pragma once

// Which installer a Windows package holds, by its first bytes.

#include <cstdint>
#include <optional>
#include <span>

namespace kx::updates::windows {

enum class PackageFormat { Nsis, Msi, Zip };

// Recognises a package by its first bytes: "MZ" (an NSIS installer), the
// compound-file signature D0 CF 11 E0 A1 B1 1A E1 (MSI), or a ZIP archive
// ("PK" 03 04, 05 06, 07 08, or the spanned marker "PK00PK" 03 04).
std::optional<PackageFormat> detect_package_format(std::span<const std::uint8_t> bytes);

}  // namespace kx::updates::windows
