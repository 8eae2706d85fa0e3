#pragma once

// What the main window shows when a page fails to load: a card of the
// built-in page, in Dutch, instead of the web view's English error page.
//
// A page that failed for want of a connection comes back by itself: the card
// loads it again once the server answers. A form that was being sent does not:
// sending it again is the user's decision, so its card only offers the way
// back. A certificate the shell does not trust gets a card with no way past.

#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"
#include "url/url.h"

namespace kx::shell {

enum class FailureCard {
  Connection,   // "Geen verbinding": retries by itself and on the button
  FormNotSent,  // the form was not sent: only back
  Certificate,  // no trusted connection: no retry, only back
  Other,        // the page could not be shown: a retry on the button only
};

// Whether a failed request may be made again without asking the user: only
// the methods that change nothing on the server.
bool may_repeat(std::string_view method);

// The place in the application a failed address stands for: its path, query
// and fragment when it is on the base URL's origin and passes the in-app path
// check; nothing otherwise, and then no card offers to go there.
std::optional<std::string> failed_place(std::string_view failed_url, const url::Url& base);

// The card for a failed load. A connection failure that may not be repeated
// is a form that was not sent; one with no place in the application has
// nothing to come back to and gets the card of other failures.
FailureCard failure_card(const host::LoadFailure& failure, const url::Url& base);

// The built-in page that shows the card for `failure`, with its place.
std::string failure_page_address(const host::LoadFailure& failure, const url::Url& base);

// A failure card the window shows, read back from its address: the place it
// stands for, when it has one.
struct CardOnScreen {
  std::optional<std::string> place;
  bool operator==(const CardOnScreen&) const = default;
};
// Nothing when `address` is not a failure card of the built-in page. A place
// is only taken when it passes the in-app path check.
std::optional<CardOnScreen> card_on_screen(std::string_view address);

}  // namespace kx::shell
