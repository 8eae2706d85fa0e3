/*
 * Follows each download from request to finish and announces the finished ones. DownloadHandler
 * gets the host's download events. A Requested event stores the proposed path in DownloadRecord,
 * keyed by URL text. A finish event takes that entry out, works out a display name and folder, and
 * then either says at once that the download stopped or adds it to the burst in DownloadNotices.
 * The download that starts a burst spawns a worker that waits kDownloadBurstWindow and then
 * dispatches take_burst, so one notification covers every download that joined in the meantime.
 * take_burst files that notification's saved files under its negative id, and
 * act_on_download_notification later opens or shows them from there.
 */
#include "shell/downloads.h"

#include <filesystem>
#include <limits>
#include <thread>

#include "common/utf8.h"
#include "shell/texts.h"
#include "url/url.h"

namespace kx::shell {
namespace {

// Gives the last component of the path, or nothing. A path ending in a separator, such as "/a/b/",
// has an empty filename(), so it yields nothing and the caller falls back to the URL.
std::optional<std::string> file_name_of(const std::optional<std::string>& path) {
  if (!path || path->empty()) return std::nullopt;
  const std::filesystem::path name = std::filesystem::path(*path).filename();
  // "." and ".." name directories, not a file.
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  // The native bytes are turned into valid UTF-8 before they are shown.
  return unicode::to_valid_utf8(name.native());
}

std::optional<std::string> last_url_segment(std::string_view url_text) {
  auto parsed = url::parse(url_text);
  if (!parsed) return std::nullopt;
  const url::Url& u = parsed.value();
  if (u.scheme == "blob" || u.opaque_path || u.path.empty()) return std::nullopt;
  if (u.path.back().empty()) return std::nullopt;
  return u.path.back();
}

}  // namespace

// insert_or_assign lets a second request for the same URL replace the first path, so two downloads
// of one URL share one entry and only the first to finish gets it.
void DownloadRecord::requested(const std::string& url, std::optional<std::string> path) {
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(url, std::move(path));
}

// Nothing comes back both when there is no entry and when the entry held no path. The path is
// moved out before the entry is erased.
std::optional<std::string> DownloadRecord::finished(const std::string& url) {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(url);
  if (it == entries_.end()) return std::nullopt;
  std::optional<std::string> path = std::move(it->second);
  entries_.erase(it);
  return path;
}

// Locked like the other members, because entries may change on other threads.
std::size_t DownloadRecord::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::string download_display_name(const std::optional<std::string>& saved_path,
                                  const std::optional<std::string>& recorded_path,
                                  std::string_view url_text) {
  // The first path there is decides; a path without a file name falls through
  // to the URL, not to the other path.
  const std::optional<std::string>& path =
      saved_path && !saved_path->empty() ? saved_path : recorded_path;
  if (auto name = file_name_of(path)) return *name;
  if (auto segment = last_url_segment(url_text)) return *segment;
  // Reached when neither path has a file name and the URL gives no segment, as with a blob: URL.
  return std::string(texts::kDownloadUnnamed);
}

// Takes the name of the parent directory. "/home/u/Downloads/a.pdf" gives "Downloads". A bare
// "a.pdf" has an empty parent, and "/a.pdf" has parent "/" whose filename is empty, so both fall
// back to the default folder text.
std::string download_folder_name(const std::optional<std::string>& path) {
  if (!path || path->empty()) return std::string(texts::kDownloadsFolder);
  const std::filesystem::path folder = std::filesystem::path(*path).parent_path().filename();
  if (folder.empty() || folder == "." || folder == "..") {
    return std::string(texts::kDownloadsFolder);
  }
  return unicode::to_valid_utf8(folder.native());
}

// `burst` must hold at least one download, since back() is read unconditionally.
host::Notification downloads_done_notification(std::int32_t id,
                                               const std::vector<FinishedDownload>& burst) {
  host::Notification n;
  n.id = id;
  const FinishedDownload& last = burst.back();
  // A single download names its file and folder. A larger burst puts its count in the title and
  // names only the last download's folder.
  if (burst.size() == 1) {
    n.title = std::string(texts::kDownloadDoneTitle);
    n.body = texts::download_done_body(last.display_name, last.folder_name);
  } else {
    n.title = texts::downloads_done_title(burst.size());
    n.body = texts::downloads_done_body(last.folder_name);
  }
  // Buttons and a click action are added only when at least one download in the burst has a file
  // the host can act on; otherwise the notification is plain text.
  bool files = false;
  for (const FinishedDownload& d : burst) files = files || d.file.has_value();
  if (!files) return n;
  // A click on the body shows the files, as "Toon in map" does; only one file
  // can be opened.
  n.default_label = std::string(texts::kDownloadShowInFolder);
  // "Open" is offered only for a single download, matching act_on_download_notification, which
  // opens only when there is exactly one file.
  if (burst.size() == 1)
    n.buttons.push_back({std::string(kOpenAction), std::string(texts::kDownloadOpen)});
  n.buttons.push_back(
      {std::string(kShowInFolderAction), std::string(texts::kDownloadShowInFolder)});
  return n;
}

// True only for the download that makes the burst non-empty. Later adds before take_burst return
// false, so each burst gets one timer.
bool DownloadNotices::add(FinishedDownload download) {
  std::lock_guard lock(mutex_);
  burst_.push_back(std::move(download));
  return burst_.size() == 1;
}

std::optional<host::Notification> DownloadNotices::take_burst() {
  std::lock_guard lock(mutex_);
  if (burst_.empty()) return std::nullopt;
  // Ids count down from kFirstDownloadNotificationId: -1, -2, and so on.
  const std::int32_t id = next_id_;
  // Below 0 for the life of the process; wraps around only after two billion.
  next_id_ = next_id_ == std::numeric_limits<std::int32_t>::min() ? kFirstDownloadNotificationId
                                                                  : next_id_ - 1;
  // The notification is built while the burst is still whole, before its files are moved out and
  // the burst is cleared.
  host::Notification n = downloads_done_notification(id, burst_);
  std::vector<host::SavedFile> files;
  for (FinishedDownload& d : burst_) {
    if (d.file) files.push_back(std::move(*d.file));
  }
  burst_.clear();
  // Only the last kRemembered (64) notifications are kept. The 65th pushes out the oldest, whose
  // buttons then find no files.
  shown_.emplace_back(id, std::move(files));
  if (shown_.size() > kRemembered) shown_.pop_front();
  return n;
}

// Linear search over at most 64 entries. The files are returned by value, so the caller uses them
// after the lock is released. Unknown or forgotten ids give an empty list.
std::vector<host::SavedFile> DownloadNotices::files_of(std::int32_t id) const {
  std::lock_guard lock(mutex_);
  for (const auto& [shown_id, files] : shown_) {
    if (shown_id == id) return files;
  }
  return {};
}

// Actions without a notification id are ignored, and so are ids with no remembered files. The
// latter includes page notifications, whose ids are never stored here.
void act_on_download_notification(host::Host& host, const DownloadNotices& notices,
                                  const host::NotificationAction& action) {
  if (!action.notification_id) return;
  std::vector<host::SavedFile> files = notices.files_of(*action.notification_id);
  if (files.empty()) return;
  // Only "open" with exactly one file opens that file. Every other action, including a click on
  // the body, shows the files in their folder.
  const bool open = action.action_id == kOpenAction && files.size() == 1;
  host.open_saved(std::move(files), open ? host::FileAction::Open : host::FileAction::ShowInFolder);
}

// When no wait is given, the worker thread simply sleeps for the duration.
DownloadHandler::DownloadHandler(host::Host& host, std::shared_ptr<DownloadRecord> record,
                                 std::shared_ptr<DownloadNotices> notices,
                                 std::function<void(std::chrono::milliseconds)> wait)
    : host_(&host),
      record_(std::move(record)),
      notices_(std::move(notices)),
      wait_(wait ? std::move(wait)
                 : [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }) {}

void DownloadHandler::operator()(const host::DownloadEvent& event) const {
  if (event.kind == host::DownloadEvent::Kind::Requested) {
    record_->requested(event.url, event.path);
    return;
  }
  // The lock is released before the notification goes out.
  const std::optional<std::string> recorded = record_->finished(event.url);
  // Failed downloads are dropped silently unless the disk ran out of room. Their record entry has
  // already been removed above.
  if (!event.success && !event.out_of_room) return;
  // The event's own path takes precedence over the recorded one when choosing the folder.
  const std::optional<std::string>& path = event.path ? event.path : recorded;
  const std::string name = download_display_name(event.path, recorded, event.url);
  if (!event.success) {
    // Said at once and on its own: the user has to act on it.
    host::Notification n;
    n.title = std::string(texts::kDownloadStoppedTitle);
    n.body = texts::download_stopped_body(name);
    host_->notify(n, nullptr);
    return;
  }
  FinishedDownload done{
      .display_name = name, .folder_name = download_folder_name(path), .file = std::nullopt};
  // A file the user can act on exists only when the event carries both the path and the host's
  // file data.
  if (event.path && event.file) done.file = host::SavedFile{*event.path, *event.file};
  // Every download after the first in a burst just joins it; the timer already running will
  // announce it.
  if (!notices_->add(std::move(done))) return;
  // The first of a burst: the others that finish meanwhile join it. Nobody
  // waits for the outcome: a notification that cannot be shown is not
  // reported anywhere.
  host_->spawn([host = host_, notices = notices_, wait = wait_] {
    wait(kDownloadBurstWindow);
    host->dispatch([host, notices] {
      if (auto n = notices->take_burst()) host->notify(*n, nullptr);
    });
  });
}

}  // namespace kx::shell
