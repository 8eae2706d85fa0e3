#pragma once

// When a window family may hand an address to the desktop.
//
// An address a web view refuses (another site, mailto:, tel:) and a new-window
// request for one go to the desktop's handler: a browser tab, a mail draft, a
// dialler. A frame somebody else serves inside the application's page can ask
// for that as well, without the user doing anything and in a loop. So, as
// browsers do:
//
// - Without a user gesture an address goes to the desktop only when a page of
//   the application asked for it. WebKit does not say which frame started a
//   navigation; the request's referrer names the document that did (a page may
//   leave it out, never forge another origin). Mail and telephone addresses
//   carry no referrer, so those go out only on the user's gesture.
// - Every hand-off, with a gesture or without, spends a token of a budget that
//   a view shares with its pop-ups, in two buckets as for new windows
//   (new_window_limit.h): what a page asks for on its own cannot use up what
//   the user's next click needs.

#include <chrono>
#include <span>
#include <string_view>

#include "host/new_window_limit.h"

namespace kx::host {

// A user opens one link per click; a click handler that hands on in a loop gets
// ten, then one a second.
inline constexpr Allowance kHandOffWithUserGesture{.burst = 10,
                                                   .interval = std::chrono::seconds(1)};
// What the application hands on by itself (a link opened once its data has
// come in); a page looping gets five, then one every ten seconds.
inline constexpr Allowance kHandOffWithoutUserGesture{.burst = 5,
                                                      .interval = std::chrono::seconds(10)};

struct HandOffBudget {
  Bucket with_gesture{.tokens = kHandOffWithUserGesture.burst};
  Bucket without_gesture{.tokens = kHandOffWithoutUserGesture.burst};
};

// Whether `referrer` (a request's Referer header, "" when it has none) names a
// page of one of `origins` (origin texts such as "https://app.korvexa.nl").
bool referred_by(std::string_view referrer, std::span<const std::string_view> origins);

// Whether an address may go to the desktop now; spends a token when it may.
// `asked_by_own_page`: the request came from a page of the application
// (referred_by). Without a gesture nothing else goes, and nothing is spent.
bool admit_hand_off(HandOffBudget& budget, bool user_gesture, bool asked_by_own_page,
                    std::chrono::milliseconds now);

}  // namespace kx::host
