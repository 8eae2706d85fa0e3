/*
 * Turns referrer and origin texts into url::Origin values and compares them; text that does not
 * parse, or an opaque origin, never counts as a match.
 */
#include "host/rules/frame_navigation_rules.h"

namespace kx::host {

std::optional<url::Origin> initiator_of(std::string_view referrer) {
  if (referrer.empty()) return std::nullopt;
  auto parsed = url::parse(referrer);
  // An unparsable referrer gives no initiator, the same as none sent, so may_navigate_top then
  // needs a gesture.
  if (!parsed) return std::nullopt;
  url::Origin origin = url::origin_of(*parsed);
  // An opaque origin is nobody's that could be compared.
  if (origin.is_opaque()) return std::nullopt;
  return origin;
}

bool may_navigate_top(const std::optional<url::Origin>& initiator, const url::Origin& top,
                      bool user_gesture) {
  if (user_gesture) return true;
  return initiator && !top.is_opaque() && initiator->same_origin(top);
}

bool is_same_document(const url::Url& target, const url::Url& current) {
  return target.serialize(/*exclude_fragment=*/true) ==
             current.serialize(/*exclude_fragment=*/true) &&
         target.fragment.has_value();
}

bool asks_credentials_for(std::string_view origin, std::string_view app_origin) {
  auto given = url::parse(origin);
  auto app = url::parse(app_origin);
  if (!given || !app) return false;
  const url::Origin a = url::origin_of(*given);
  return !a.is_opaque() && a.same_origin(url::origin_of(*app));
}

}  // namespace kx::host
