#pragma once

// What the main window shows after its web process ended. A view whose process
// is gone stays blank, so the shell gives it its page again; but a page that
// takes its process down each time it loads would then be loaded for ever, so
// after a few recoveries in a short time the built-in page that says the page
// stopped takes over and stays until the user asks to try again.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "url/url.h"

namespace kx::shell {

using RecoveryClock = std::chrono::steady_clock;

inline constexpr std::size_t kMaxRecoveries = 3;
inline constexpr auto kRecoveryPeriod = std::chrono::minutes(5);

// Whether a page that ended at `now` may be loaded again: it may while fewer
// than kMaxRecoveries recoveries were made in the kRecoveryPeriod before `now`.
// `recent` holds the times of the recoveries made, oldest first; the ones that
// no longer count are dropped, and `now` is added when the answer is yes.
bool admit_recovery(std::vector<RecoveryClock::time_point>& recent, RecoveryClock::time_point now);

// Where the main window goes to load its page again, from the address it last
// committed to (`last`): that address when it is on the base URL's origin or
// a built-in page; otherwise, or without one, the built-in start page, which
// leads to the start path.
std::string recovery_address(const std::optional<std::string>& last, const url::Url& base);

// The built-in page that says the page stopped. Its button returns to the
// place of `last`: its path and query when it is on the base URL's origin, the
// place a built-in page was to return to, else the start path.
std::string ended_page_address(const std::optional<std::string>& last, const url::Url& base);

}  // namespace kx::shell
