#pragma once

// How fast a page may ask for what leaves its web view: new windows, and
// addresses handed to the desktop (a browser tab, a mail draft, a dialler).
//
// A page that asks in a loop would flood the desktop. Each request spends a
// token of a budget shared by a view and the pop-ups it opens; a request that
// finds its bucket empty is dropped before its handler sees it.
//
// Requests made while the user acts (a click, and timers WebKit counts as part
// of it) have a bucket of their own, so a page asking on its own cannot use up
// what the user's next click needs. One click does not mean one request: WebKit
// lets a click handler ask any number of times, so that bucket is bounded too.
//
// A hand-off has one rule more. A frame somebody else serves inside the
// application's page can ask for it as well, without the user doing anything.
// So, as browsers do, without a user gesture an address goes to the desktop
// only when a page of the application asked for it. WebKit does not say which
// frame started a navigation; the request's referrer names the document that
// did (a page may leave it out, never forge another origin). Mail and telephone
// addresses carry no referrer, so those go out only on the user's gesture.

#include <chrono>
#include <span>
#include <string_view>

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

// Spends a token of `bucket` at `now` if it has one (refilling it first); false
// when it is empty. `now` is a reading of a monotonic clock.
bool take_token(Bucket& bucket, const Allowance& allowance, std::chrono::milliseconds now);

// The two allowances of one kind of request.
struct GesturePolicy {
  Allowance with_gesture;
  Allowance without_gesture;
};

// New windows. More than a user clicks; a click handler that opens windows in a
// loop gets ten. WebKit counts a request as the user's for only a second after
// the click, so one click cannot be stretched into a steady stream. Without a
// gesture, enough for what an application opens once its data has come in (a
// preview after a fetch, a link from a timer), also when the user asks for
// several in a row; a page looping on its own gets five windows and then one
// every five seconds.
inline constexpr GesturePolicy kNewWindowPolicy{
    .with_gesture = {.burst = 10, .interval = std::chrono::seconds(1)},
    .without_gesture = {.burst = 5, .interval = std::chrono::seconds(5)},
};

// Hand-offs to the desktop. A user opens one link per click; a click handler
// that hands on in a loop gets ten, then one a second. What the application
// hands on by itself (a link opened once its data has come in): a page looping
// gets five, then one every ten seconds.
inline constexpr GesturePolicy kHandOffPolicy{
    .with_gesture = {.burst = 10, .interval = std::chrono::seconds(1)},
    .without_gesture = {.burst = 5, .interval = std::chrono::seconds(10)},
};

// One family's budget for one kind of request, under `policy`.
struct GestureBudget {
  explicit GestureBudget(const GesturePolicy& policy)
      : policy(policy),
        with_gesture{.tokens = policy.with_gesture.burst},
        without_gesture{.tokens = policy.without_gesture.burst} {}

  GesturePolicy policy;
  Bucket with_gesture;
  Bucket without_gesture;
};

// Whether a request made at `now` may go on; spends a token of the matching
// bucket when it may.
bool admit(GestureBudget& budget, bool user_gesture, std::chrono::milliseconds now);

// Whether `referrer` (a request's Referer header, "" when it has none) names a
// page of one of `origins` (origin texts such as "https://app.korvexa.nl").
bool referred_by(std::string_view referrer, std::span<const std::string_view> origins);

// Whether an address may go to the desktop now (a budget under kHandOffPolicy);
// spends a token when it may. `asked_by_own_page`: the request came from a page
// of the application (referred_by). Without a gesture nothing else goes, and
// nothing is spent.
bool admit_hand_off(GestureBudget& budget, bool user_gesture, bool asked_by_own_page,
                    std::chrono::milliseconds now);

}  // namespace kx::host
