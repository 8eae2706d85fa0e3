/*
 * Classifies a package by comparing its leading bytes with fixed signatures in a set order:
 * executable first, then compound file, then the ZIP variants. Input shorter than a signature
 * never matches it, so an empty package gives nullopt.
 */
#include "updates/windows/package_format.h"

#include <algorithm>
#include <array>

namespace kx::updates::windows {
namespace {

template <size_t N>
bool starts_with(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, N>& magic) {
  // The length test comes first so std::equal never reads past a short span. For a 1-byte input
  // the 2-byte kMz test is simply false.
  return bytes.size() >= N && std::equal(magic.begin(), magic.end(), bytes.begin());
}

}  // namespace

std::optional<PackageFormat> detect_package_format(std::span<const std::uint8_t> bytes) {
  static constexpr std::array<std::uint8_t, 2> kMz = {0x4D, 0x5A};
  static constexpr std::array<std::uint8_t, 8> kCompoundFile = {0xD0, 0xCF, 0x11, 0xE0,
                                                                0xA1, 0xB1, 0x1A, 0xE1};
  static constexpr std::array<std::array<std::uint8_t, 4>, 3> kZip = {{
      {0x50, 0x4B, 0x03, 0x04},
      {0x50, 0x4B, 0x05, 0x06},
      {0x50, 0x4B, 0x07, 0x08},
  }};
  static constexpr std::array<std::uint8_t, 8> kSpannedZip = {0x50, 0x4B, 0x30, 0x30,
                                                              0x50, 0x4B, 0x03, 0x04};

  if (starts_with(bytes, kMz)) return PackageFormat::Nsis;
  if (starts_with(bytes, kCompoundFile)) return PackageFormat::Msi;
  for (const auto& magic : kZip) {
    if (starts_with(bytes, magic)) return PackageFormat::Zip;
  }
  // kSpannedZip differs from every kZip entry in its third byte, so it needs its own check.
  if (starts_with(bytes, kSpannedZip)) return PackageFormat::Zip;
  return std::nullopt;
}

}  // namespace kx::updates::windows
