/*
 * Builds the dictionary list in one pass. Each locale name is cut at its first '.' or '@' and kept
 * only if it is a language tag. It is then added unless the list already holds it. Example:
 * {"en_GB.UTF-8", "en_GB", "en", "C"} gives nl_NL, en_GB.
 */
#include "host/rules/spelling_languages.h"

#include <algorithm>

namespace kx::host {
namespace {

bool all_of(std::string_view text, bool (*is)(char)) {
  // Empty text is false, so "_GB" or "en_" fails the tag check.
  return !text.empty() && std::all_of(text.begin(), text.end(), is);
}

bool is_lower(char c) {
  return c >= 'a' && c <= 'z';
}

bool is_upper(char c) {
  return c >= 'A' && c <= 'Z';
}

// "ll" or "lll", optionally followed by "_CC": what dictionaries are named by.
bool is_language_tag(std::string_view tag) {
  const std::string_view language = tag.substr(0, tag.find('_'));
  if (language.size() < 2 || language.size() > 3 || !all_of(language, is_lower)) return false;
  if (language.size() == tag.size()) return true;
  const std::string_view region = tag.substr(language.size() + 1);
  return region.size() == 2 && all_of(region, is_upper);
}

std::string_view language_of(std::string_view tag) {
  return tag.substr(0, tag.find('_'));
}

}  // namespace

std::vector<std::string> spelling_languages(std::span<const std::string_view> locale_names) {
  std::vector<std::string> out{std::string(kAlwaysSpelled)};
  for (std::string_view name : locale_names) {
    const std::string_view tag = name.substr(0, name.find_first_of(".@"));
    if (!is_language_tag(tag)) continue;
    // A bare language is known if any listed tag has that language. A regional tag matches only
    // itself, so "en" before "en_GB" keeps both.
    const bool bare = tag.find('_') == std::string_view::npos;
    const bool known = std::any_of(out.begin(), out.end(), [&](const std::string& have) {
      return have == tag || (bare && language_of(have) == tag);
    });
    if (!known) out.emplace_back(tag);
  }
  return out;
}

}  // namespace kx::host
