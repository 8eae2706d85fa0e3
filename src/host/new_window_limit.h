#pragma once

// How fast a page may ask for new windows.
//
// The new-window handler opens the application's blob: documents in a window
// of their own (and hands web, mail and telephone addresses to the desktop,
// which hand_off_limit.h budgets). A page that asks in a loop would flood the
// desktop with windows. Each window spends a token of a bucket shared by a view
// and the pop-ups it opens; a request finding its bucket empty is dropped
// before the handler sees it.
//
// Requests made while the user acts (a click, and timers WebKit counts as part
// of it) have a bucket of their own, so a page flooding on its own cannot use up
// what the user's next click needs. One click does not mean one request: WebKit
// lets a click handler open any number of windows, so that bucket is bounded too.

#include <chrono>

namespace kx::host {

// `burst` requests at once, then one more every `interval`.
struct Allowance {
  int burst = 0;
  std::chrono::milliseconds interval{0};
};

struct Bucket {
  int tokens = 0;
  std::chrono::milliseconds refilled_at{0};  // when the last token came in
};

// More than a user clicks; a click handler that opens windows in a loop gets
// ten. WebKit counts a request as the user's for only a second after the click,
// so one click cannot be stretched into a steady stream.
inline constexpr Allowance kWithUserGesture{.burst = 10, .interval = std::chrono::seconds(1)};
// Enough for what an application opens once its data has come in (a preview
// after a fetch, a link from a timer), also when the user asks for several in a
// row; a page looping on its own gets five windows and then one every five
// seconds.
inline constexpr Allowance kWithoutUserGesture{.burst = 5, .interval = std::chrono::seconds(5)};

struct NewWindowBudget {
  Bucket with_gesture{.tokens = kWithUserGesture.burst};
  Bucket without_gesture{.tokens = kWithoutUserGesture.burst};
};

// Spends a token of `bucket` at `now` if it has one (refilling it first); false
// when it is empty. `now` is a reading of a monotonic clock.
bool take_token(Bucket& bucket, const Allowance& allowance, std::chrono::milliseconds now);

// Whether a new-window request made at `now` may go on to the handler.
bool admit_new_window(NewWindowBudget& budget, bool user_gesture, std::chrono::milliseconds now);

}  // namespace kx::host
