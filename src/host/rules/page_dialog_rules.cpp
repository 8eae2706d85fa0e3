/*
 * Matches dialogs against announcements held oldest first. announce appends and caps the count,
 * claim consumes entries from the front up to the match, and forget_all clears them; offers_stop
 * times a dialog against the last close.
 */
#include "host/rules/page_dialog_rules.h"

#include <iterator>
#include <utility>

namespace kx::host {

std::optional<DialogKind> dialog_kind_named(std::string_view name) {
  if (name == "alert") return DialogKind::Alert;
  if (name == "confirm") return DialogKind::Confirm;
  if (name == "prompt") return DialogKind::Prompt;
  if (name == "print") return DialogKind::Print;
  return std::nullopt;
}

void DialogAnnouncements::announce(DialogKind kind, std::string message,
                                   std::chrono::milliseconds now) {
  // Beyond kMaxAnnouncements the oldest entry goes, even a waiting print.
  entries_.push_back(Entry{kind, std::move(message), now});
  while (entries_.size() > kMaxAnnouncements) entries_.pop_front();
}

bool DialogAnnouncements::claim(DialogKind kind, std::string_view message,
                                std::chrono::milliseconds now) {
  std::deque<Entry> held;  // prints the engine may still be holding back
  bool found = false;
  // Every non-print before the match is dropped, whether it has expired or not.
  while (!entries_.empty() && !found) {
    Entry entry = std::move(entries_.front());
    entries_.pop_front();
    const bool print = entry.kind == DialogKind::Print;
    if (!print && now - entry.at > kAnnouncementLife) continue;
    found = entry.kind == kind && entry.message == message;
    // Unmatched prints go back to the front in their order, ahead of the entries not yet examined.
    if (print && !found) held.push_back(std::move(entry));
  }
  entries_.insert(entries_.begin(), std::make_move_iterator(held.begin()),
                  std::make_move_iterator(held.end()));
  return found;
}

void DialogAnnouncements::forget_all() {
  entries_.clear();
}

bool offers_stop(const DialogRun& run, std::chrono::milliseconds now) {
  // A close at 10s and a dialog at 12.5s is a run; with no close yet, stop is never offered.
  return run.last_closed && now - *run.last_closed <= kDialogRunGap;
}

}  // namespace kx::host
