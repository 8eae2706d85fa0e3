/*
 * Refills a token bucket by the whole intervals that have passed, then spends one token;
 * admit_new_window sends each request to the gesture or non-gesture bucket of one shared budget.
 */
#include "host/new_window_limit.h"

namespace kx::host {

bool take_token(Bucket& bucket, const Allowance& allowance, std::chrono::milliseconds now) {
  if (bucket.tokens < allowance.burst && allowance.interval.count() > 0 &&
      now > bucket.refilled_at) {
    // Counts whole intervals only: with a 5 s interval and 12 s passed, gained is 2 and
    // refilled_at moves on 10 s, so the last 2 s still count toward the next token.
    const auto gained = (now - bucket.refilled_at) / allowance.interval;
    if (bucket.tokens + gained >= allowance.burst) {
      bucket.tokens = allowance.burst;
    } else {
      bucket.tokens += static_cast<int>(gained);
      bucket.refilled_at += gained * allowance.interval;
    }
  }
  // A full bucket gains nothing by waiting: its refill clock starts with this token.
  if (bucket.tokens >= allowance.burst) bucket.refilled_at = now;
  if (bucket.tokens <= 0) return false;
  --bucket.tokens;
  return true;
}

bool admit_new_window(NewWindowBudget& budget, bool user_gesture, std::chrono::milliseconds now) {
  return user_gesture ? take_token(budget.with_gesture, kWithUserGesture, now)
                      : take_token(budget.without_gesture, kWithoutUserGesture, now);
}

}  // namespace kx::host
