/*
 * Parses, prints and orders Semantic Versioning 2.0.0 versions. parse_semver cuts the text at the
 * first "+" and then at the first "-" before it, reads the three numeric fields with parse_numeric
 * and the two tails with split_identifiers, and to_string writes the same layout back.
 * compare_versions orders by the numeric fields, then by whether a pre-release is present, then by
 * the pre-release and build lists, which all go through compare_lists and compare_identifier.
 * is_update turns that order into the update decision.
 */
#include "updates/semver.h"

#include <algorithm>
#include <charconv>

namespace kx::updates {
namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

std::optional<std::uint64_t> parse_numeric(std::string_view s) {
  // Rejects empty text, non-digits and a leading zero followed by more digits: "0" parses, "01"
  // does not.
  if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // A value above 2^64-1 makes from_chars report out of range, so "18446744073709551616" yields
  // nullopt and does not wrap.
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Splits at dots; every identifier must be non-empty and of [0-9A-Za-z-].
std::optional<std::vector<std::string>> split_identifiers(std::string_view s, bool pre_release) {
  std::vector<std::string> out;
  while (true) {
    auto dot = s.find('.');
    std::string_view id = s.substr(0, dot);
    // substr(0, npos) takes the whole rest for the last identifier. A leading, trailing or doubled
    // dot, as in "alpha..1", gives an empty identifier, and the whole list fails.
    if (id.empty() || !std::all_of(id.begin(), id.end(), is_identifier_char)) return std::nullopt;
    // Numeric pre-release identifiers must not have leading zeros; build metadata may.
    if (pre_release && is_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
    out.emplace_back(id);
    if (dot == std::string_view::npos) break;
    s.remove_prefix(dot + 1);
  }
  return out;
}

// Digit strings compared by value without overflow: leading zeros dropped, then
// length, then text.
std::strong_ordering compare_digit_strings(std::string_view a, std::string_view b) {
  // An all-zero string strips to empty, so "000" and "0" compare equal by value.
  auto strip = [](std::string_view s) {
    auto nz = s.find_first_not_of('0');
    return nz == std::string_view::npos ? std::string_view{} : s.substr(nz);
  };
  std::string_view sa = strip(a), sb = strip(b);
  // With leading zeros gone, the longer digit string is the larger number: "010" against "9"
  // compares "10" with "9" and is greater by length alone, with no conversion that could overflow.
  if (sa.size() != sb.size()) return sa.size() <=> sb.size();
  if (auto c = sa.compare(sb); c != 0) return c <=> 0;
  return std::strong_ordering::equal;
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  bool na = is_digits(a), nb = is_digits(b);
  if (na && nb) {
    auto c = compare_digit_strings(a, b);
    // "01" and "1" (possible in build metadata) are the same number but not the
    // same text; order them by text so that only identical lists compare equal.
    return c != 0 ? c : (a.compare(b) <=> 0);
  }
  // Numeric identifiers rank below alphanumeric ones, so "1" < "alpha".
  if (na) return std::strong_ordering::less;
  if (nb) return std::strong_ordering::greater;
  // Alphanumeric identifiers compare byte by byte in ASCII order, so "Beta" < "alpha" because
  // upper-case letters come first.
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_lists(const std::vector<std::string>& a,
                                   const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (auto c = compare_identifier(a[i], b[i]); c != 0) return c;
  }
  // When one list is a prefix of the other, the longer one ranks higher: alpha < alpha.1.
  return a.size() <=> b.size();
}

void append_joined(std::string& out, const std::vector<std::string>& ids) {
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) out += '.';
    out += ids[i];
  }
}

}  // namespace

std::string Semver::to_string() const {
  std::string out =
      std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
  if (!pre.empty()) {
    out += '-';
    append_joined(out, pre);
  }
  if (!build.empty()) {
    out += '+';
    append_joined(out, build);
  }
  return out;
}

std::optional<Semver> parse_semver(std::string_view text) {
  Semver v;
  std::string_view core = text;
  std::string_view pre, build;
  bool has_pre = false, has_build = false;

  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    has_build = true;
  }
  // The dash is only searched for before the "+", so a "-" in build metadata is never taken for a
  // pre-release, while later dashes stay in the tail: "1.0.0-a-b" has the pre-release "a-b".
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    has_pre = true;
  }

  std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto dot = core.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    auto n = parse_numeric(core.substr(0, dot));
    if (!n) return std::nullopt;
    *fields[i] = *n;
    core = i < 2 ? core.substr(dot + 1) : std::string_view{};
  }

  if (has_pre) {
    auto ids = split_identifiers(pre, true);
    if (!ids) return std::nullopt;
    v.pre = std::move(*ids);
  }
  if (has_build) {
    auto ids = split_identifiers(build, false);
    if (!ids) return std::nullopt;
    v.build = std::move(*ids);
  }
  return v;
}

std::string_view strip_leading_v(std::string_view text) {
  auto first = text.find_first_not_of('v');
  // Text made only of "v" characters, such as "vv", gives empty text, which parse_semver then
  // rejects.
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

std::strong_ordering compare_versions(const Semver& a, const Semver& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A version without pre-release ranks above the same version with one.
  if (a.pre.empty() != b.pre.empty()) {
    return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  if (auto c = compare_lists(a.pre, b.pre); c != 0) return c;
  return compare_lists(a.build, b.build);
}

bool is_update(const Semver& current, const Semver& offered, bool allow_downgrades) {
  // With downgrades allowed, any difference counts, build metadata included, so 1.0.0+1 offered to
  // a running 1.0.0+2 is an update. Otherwise only a strictly higher version counts.
  if (allow_downgrades) return offered != current;
  return compare_versions(offered, current) == std::strong_ordering::greater;
}

}  // namespace kx::updates
