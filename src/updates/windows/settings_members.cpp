/*
 * Reads settings members: one helper finds a key under its camelCase or kebab-case spelling, the
 * other checks a list of strings entry by entry.
 */
#include "updates/windows/settings_members.h"

#include <nlohmann/json.hpp>

namespace kx::updates {

using nlohmann::json;

Result<const json*> find_setting(const json& object, std::string_view camel,
                                 std::string_view kebab) {
  const json* found = nullptr;
  // Both spellings are always tried so that a second hit can be reported. An object with both
  // "installMode" and "install-mode" fails, while either one alone is returned.
  for (std::string_view key : {camel, kebab}) {
    // An empty name is skipped, so an empty kebab form means only the camelCase key is looked up.
    if (key.empty()) continue;
    auto it = object.find(key);
    if (it == object.end()) continue;
    if (found) {
      return fail("updater setting given twice: " + std::string(camel) + " and " +
                  std::string(kebab));
    }
    found = &*it;
  }
  return found;
}

Result<std::vector<std::string>> read_string_list(const json& value, std::string_view name) {
  if (!value.is_array()) return fail("updater setting " + std::string(name) + " is not a list");
  std::vector<std::string> out;
  // One entry that is not a string fails the whole list. An empty array yields an empty list.
  for (const auto& item : value) {
    if (!item.is_string()) {
      return fail("updater setting " + std::string(name) + " has an entry that is not a text");
    }
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace kx::updates
