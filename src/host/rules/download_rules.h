#pragma once

// What a download may do: start, keep writing, and be opened from its
// notification.
//
// - A frame somebody else serves inside the application's page can start
//   downloads by itself, in a loop. Without the user's gesture only a page of
//   the application may start one, and every download spends a token of one
//   budget per view and its pop-ups (the buckets of gesture_budget.h).
// - A download stops before it fills the disk: a full disk breaks every other
//   program of the user's session, not only this one.
// - "Openen" hands the file to the desktop's default application. A file that
//   runs when it is opened (a program, a script, a desktop entry) is never
//   opened that way: its folder is shown instead, and the user decides.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "host/rules/gesture_budget.h"

namespace kx::host {

// A few downloads at once (an export of several reports), then one every few
// seconds: a page looping gets no flood of files.
inline constexpr Allowance kDownloads{.burst = 5, .interval = std::chrono::seconds(3)};

// Whether a download may start now; spends a token when it may. Without a
// user gesture only a download the application's own page asked for
// (gesture_budget.h's referred_by) may start, and nothing is spent otherwise.
bool admit_download(Bucket& budget, bool user_gesture, bool asked_by_own_page,
                    std::chrono::milliseconds now);

// What a download must leave free on its file system: 1 GiB, and 5 % of it.
inline constexpr std::uint64_t kMinFreeBytes = std::uint64_t{1} << 30;
inline constexpr std::uint64_t kMinFreePercent = 5;

// Whether writing `still_to_write` more bytes leaves enough of a file system of
// `total` bytes with `available` bytes free now.
bool leaves_room(std::uint64_t available, std::uint64_t total, std::uint64_t still_to_write);

// Whether a file of `content_type` may be handed to the desktop's default
// application. `can_be_executable` is the desktop's own answer for the type;
// `is_a(parent)` tells whether the type is `parent` or a kind of it.
bool may_open_with_default_app(std::string_view content_type, bool can_be_executable,
                               const std::function<bool(std::string_view)>& is_a);

}  // namespace kx::host
