/*
 * Token buckets. take_token refills a Bucket by whole intervals, capped at burst, and then spends
 * one token; admit picks the gesture or no-gesture bucket of a GestureBudget; admit_hand_off first
 * checks where the request came from.
 */
#include "host/rules/gesture_budget.h"

#include <string>

#include "url/url.h"

namespace kx::host {

bool take_token(Bucket& bucket, const Allowance& allowance, std::chrono::milliseconds now) {
  // Refills only below burst, with a positive interval and a clock that has moved on; a zero
  // interval never refills, which also avoids dividing by zero.
  if (bucket.tokens < allowance.burst && allowance.interval.count() > 0 &&
      now > bucket.refilled_at) {
    const auto gained = (now - bucket.refilled_at) / allowance.interval;
    if (bucket.tokens + gained >= allowance.burst) {
      bucket.tokens = allowance.burst;
    } else {
      bucket.tokens += static_cast<int>(gained);
      // Moves refilled_at only by whole intervals. With burst 5, interval 10s, 2 tokens,
      // refilled_at 0 and now 25s, there are 4 tokens and refilled_at is 20s, so the 5s already
      // waited count toward the next token.
      bucket.refilled_at += gained * allowance.interval;
    }
  }
  // A full bucket gains nothing by waiting: its refill clock starts with this token.
  if (bucket.tokens >= allowance.burst) bucket.refilled_at = now;
  // An empty bucket is left as it is.
  if (bucket.tokens <= 0) return false;
  --bucket.tokens;
  return true;
}

bool admit(GestureBudget& budget, bool user_gesture, std::chrono::milliseconds now) {
  return user_gesture ? take_token(budget.with_gesture, budget.policy.with_gesture, now)
                      : take_token(budget.without_gesture, budget.policy.without_gesture, now);
}

bool referred_by(std::string_view referrer, std::span<const std::string_view> origins) {
  if (referrer.empty()) return false;
  const auto parsed = url::parse(referrer);
  // WebKit sends a referrer only from web pages; an opaque origin is nobody's.
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) return false;
  const url::Origin origin = url::origin_of(*parsed);
  if (origin.is_opaque()) return false;
  // Compared as exact text, so each entry of `origins` must be written the way serialize() writes
  // it.
  const std::string text = origin.serialize();
  for (std::string_view own : origins) {
    if (text == own) return true;
  }
  return false;
}

bool admit_hand_off(GestureBudget& budget, bool user_gesture, bool asked_by_own_page,
                    std::chrono::milliseconds now) {
  // Here no bucket is touched, so refused requests use up nothing.
  if (!user_gesture && !asked_by_own_page) return false;
  return admit(budget, user_gesture, now);
}

}  // namespace kx::host
