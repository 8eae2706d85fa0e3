#pragma once

// Which of a page's JavaScript dialogs (alert, confirm, prompt, print) are
// shown, and when a run of them offers to stop them. GTK-free.
//
// WebKit does not say which frame opened a dialog. So the documents of the top
// document's origin announce each dialog they open, through the channel of the
// shell's own script world in the top frame (page_dialogs.js, invoke_relay.js),
// just before opening it. Their thread opens the dialog in the same turn, so the
// host always hears the announcement first. A dialog that nobody announced came
// from a frame of another origin, or by a way around the announcing wrappers: it
// is not shown and is answered as if dismissed.

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace kx::host {

enum class DialogKind { Alert, Confirm, Prompt, Print };

// The announcement's name of a kind ("alert", "confirm", "prompt", "print").
std::optional<DialogKind> dialog_kind_named(std::string_view name);

// How long an announcement waits for its dialog. WebKit drops some dialogs it
// was asked for (a page that is being left); such an announcement must not
// vouch for a later dialog of the same text. A print is the exception: WebKit
// holds a page's print() back while any request of the document is under way
// (a slow fetch), and prints when the last one ends, however long that takes.
// Its announcement waits until then, while other dialogs come and go, and is
// forgotten with the page (forget_all).
inline constexpr std::chrono::milliseconds kAnnouncementLife{2000};
inline constexpr std::size_t kMaxAnnouncements = 16;

class DialogAnnouncements {
 public:
  void announce(DialogKind kind, std::string message, std::chrono::milliseconds now);
  // Whether a dialog of `kind` with `message` was announced; uses the
  // announcement up, with every older one (their dialogs never came).
  bool claim(DialogKind kind, std::string_view message, std::chrono::milliseconds now);
  // The page they were made in is gone.
  void forget_all();

 private:
  struct Entry {
    DialogKind kind;
    std::string message;
    std::chrono::milliseconds at;
  };
  std::deque<Entry> entries_;
};

// Dialogs that follow each other this closely are a run: from the second on,
// the dialog offers to stop the page's dialogs until it is loaded again.
inline constexpr std::chrono::milliseconds kDialogRunGap{3000};

// The dialogs of the page a view shows.
struct DialogRun {
  std::optional<std::chrono::milliseconds> last_closed;
  bool stopped = false;  // the user stopped them
};

// Whether a dialog opened at `now` offers to stop the page's dialogs.
bool offers_stop(const DialogRun& run, std::chrono::milliseconds now);

}  // namespace kx::host
