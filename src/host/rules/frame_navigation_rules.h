#pragma once

// Who may move the top document, and who may be asked for a password.
// GTK-free rules the web view's policy applies.

#include <optional>
#include <string_view>

#include "url/url.h"

namespace kx::host {

// The origin of the document that asked for a navigation, as its Referer
// header names it; none when it sent none (a referrer policy may withhold it).
std::optional<url::Origin> initiator_of(std::string_view referrer);

// Whether a navigation of the top document, asked for by a document of
// `initiator` (none: unknown), may go ahead while the top document has `top`:
// a document of the top's own origin may always move it; any other only on the
// user's activation. Current browsers hold frames of other origins to the same.
bool may_navigate_top(const std::optional<url::Origin>& initiator, const url::Origin& top,
                      bool user_gesture);

// Whether `target` is `current` with another fragment: a navigation inside
// that document, which neither loads nor sends anything.
bool is_same_document(const url::Url& target, const url::Url& current);

// Whether the user may be asked to sign in to `origin` (an origin text): only
// the application's own origin may ask.
bool asks_credentials_for(std::string_view origin, std::string_view app_origin);

}  // namespace kx::host
