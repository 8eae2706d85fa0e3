/*
 * Decides whether an address may go to the desktop: referred_by matches a referrer's origin
 * against the application's own, and admit_hand_off spends a gesture or no-gesture token.
 */
#include "host/hand_off_limit.h"

#include <string>

#include "url/url.h"

namespace kx::host {

bool referred_by(std::string_view referrer, std::span<const std::string_view> origins) {
  if (referrer.empty()) return false;
  const auto parsed = url::parse(referrer);
  // WebKit sends a referrer only from web pages; an opaque origin is nobody's.
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) return false;
  const url::Origin origin = url::origin_of(*parsed);
  if (origin.is_opaque()) return false;
  // Exact text comparison, so `origins` must hold serialised origins with no path or trailing
  // slash.
  const std::string text = origin.serialize();
  for (std::string_view own : origins) {
    if (text == own) return true;
  }
  return false;
}

bool admit_hand_off(HandOffBudget& budget, bool user_gesture, bool asked_by_own_page,
                    std::chrono::milliseconds now) {
  if (user_gesture) return take_token(budget.with_gesture, kHandOffWithUserGesture, now);
  // Refused before take_token, so foreign requests never drain the bucket.
  if (!asked_by_own_page) return false;
  return take_token(budget.without_gesture, kHandOffWithoutUserGesture, now);
}

}  // namespace kx::host
