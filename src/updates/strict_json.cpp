/*
 * Parses JSON while noting the first member name repeated inside one object. The parser callback
 * keeps one set of seen names for each object currently open: a set is pushed at the object's
 * start and popped at its end, and each key goes into the innermost set. The callback returns true
 * every time, so nothing is dropped from the value.
 */
#include "updates/strict_json.h"

#include <set>
#include <vector>

namespace kx::updates {

Result<StrictJson> parse_json_tracking_duplicates(std::string_view text) {
  using nlohmann::json;
  std::vector<std::set<std::string>> open_objects;
  std::optional<std::string> duplicate;

  json::parser_callback_t track = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      case json::parse_event_t::key:
        if (!open_objects.empty() && parsed.is_string()) {
          const auto& key = parsed.get_ref<const std::string&>();
          if (!open_objects.back().insert(key).second && !duplicate) duplicate = key;
        }
        break;
      default:
        break;
    }
    return true;
  };

  // With exceptions off, a syntax error gives a discarded value and does not throw.
  json value = json::parse(text.begin(), text.end(), track, /*allow_exceptions=*/false);
  if (value.is_discarded()) return fail("the answer is not JSON");
  return StrictJson{std::move(value), std::move(duplicate)};
}

}  // namespace kx::updates
