#pragma once

// Which dictionaries the web view checks spelling with: Dutch always (the
// application is Dutch), then the user's own languages in the order of their
// locale settings. The engine keeps only those the spelling library has a
// dictionary for, so a language without one costs nothing.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kx::host {

inline constexpr std::string_view kAlwaysSpelled = "nl_NL";

// Dictionary names ("nl_NL", "en_US", "de") for the user's locale names as
// GLib lists them (g_get_language_names: "en_GB.UTF-8", "en_GB", "en", "C"):
// the codeset and the modifier go, "C" and "POSIX" and anything that is not a
// language tag go, a bare language goes when one of its regions is already
// there, and each name comes once, kAlwaysSpelled first.
std::vector<std::string> spelling_languages(std::span<const std::string_view> locale_names);

}  // namespace kx::host
