/*
 * Checks that detect_package_format decides NSIS, MSI or zip from a package's leading bytes alone,
 * including inputs cut short and look-alikes that must match nothing.
 */
#include "updates/windows/package_format.h"

#include <gtest/gtest.h>

#include <string>

namespace kx::updates::windows {
namespace {

std::optional<PackageFormat> detect(const std::string& bytes) {
  // Views the string's bytes as unsigned bytes, the type the detector takes.
  return detect_package_format(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

TEST(PackageFormat, RecognisedByFirstBytes) {
  using std::string_literals::operator""s;
  struct Case {
    std::string bytes;
    std::optional<PackageFormat> format;
  };
  // "MZ" alone is enough for NSIS, while MSI needs its full eight-byte signature; zip accepts
  // three record signatures, but after a "PK00" marker only a local file header, and lower-case
  // "mz" matches nothing.
  const Case cases[] = {
      {"MZ\x90\x00"s, PackageFormat::Nsis},
      {"MZ"s, PackageFormat::Nsis},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1rest"s, PackageFormat::Msi},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A"s, std::nullopt},  // cut short
      {"PK\x03\x04"s, PackageFormat::Zip},
      {"PK\x05\x06"s, PackageFormat::Zip},
      {"PK\x07\x08"s, PackageFormat::Zip},
      {"PK00PK\x03\x04"s, PackageFormat::Zip},
      {"PK00PK\x05\x06"s, std::nullopt},
      {"PK\x01\x02"s, std::nullopt},
      {"PK"s, std::nullopt},
      {"M"s, std::nullopt},
      {""s, std::nullopt},
      {"\x7F"
       "ELF"s,
       std::nullopt},
      {"mz"s, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(detect(c.bytes), c.format) << ::testing::PrintToString(c.bytes);
}

}  // namespace
}  // namespace kx::updates::windows
