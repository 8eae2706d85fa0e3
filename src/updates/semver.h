#pragma once

// Semantic Versioning 2.0.0 versions, with the update check's ordering.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::updates {

struct Semver {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // pre-release identifiers, empty when none
  std::vector<std::string> build;  // build-metadata identifiers, empty when none

  // major.minor.patch[-pre][+build]
  std::string to_string() const;

  // Equal in every part, build metadata included.
  bool operator==(const Semver&) const = default;
};

// Strict Semantic Versioning 2.0.0 syntax: no leading "v", no leading zeros in
// numeric fields, no empty identifiers.
std::optional<Semver> parse_semver(std::string_view text);

// Removes any number of leading "v" characters ("vv1.0.0" -> "1.0.0").
std::string_view strip_leading_v(std::string_view text);

// Semantic Versioning 2.0.0 precedence, then the build metadata as a tie-break
// (compared like pre-release identifiers, a longer list above a shorter one), so
// that only identical versions compare equal: 1.0.0+2 > 1.0.0+1 > 1.0.0.
std::strong_ordering compare_versions(const Semver& a, const Semver& b);

// Whether the offered version counts as an update of the running one.
bool is_update(const Semver& current, const Semver& offered, bool allow_downgrades);

}  // namespace kx::updates
