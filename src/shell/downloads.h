#pragma once

// Downloads of the main window: every download proceeds where the host puts
// it, and finished ones are announced with a notification naming the file and
// the folder, from which the user can open the file or see it in its folder.
// Downloads that finish close together share one notification.

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace kx::shell {

// Download notifications have ids of their own below 0: the notification
// counter of the page's notifications hands out only ids above 0.
inline constexpr std::int32_t kFirstDownloadNotificationId = -1;

// The action keys of a download notification's buttons.
inline constexpr std::string_view kOpenAction = "open";
inline constexpr std::string_view kShowInFolderAction = "show";

// How long after a download finishes the others that finish meanwhile still
// join its notification.
inline constexpr std::chrono::milliseconds kDownloadBurstWindow{1000};

// Running downloads: URL text -> destination the web view proposed. Shared by the
// handler's calls, which may come from any thread.
class DownloadRecord {
 public:
  // Records (or replaces) the proposed destination of `url`.
  void requested(const std::string& url, std::optional<std::string> path);
  // Removes the entry of `url`; its recorded path, if there was an entry with one.
  std::optional<std::string> finished(const std::string& url);
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::optional<std::string>, std::less<>> entries_;
};

// The name a download notification shows: the saved path's file name, else the
// recorded path's, else the URL's last path segment as written (never for blob:),
// else "Het bestand". A file name that is not valid UTF-8 gets U+FFFD in place
// of the bad bytes.
std::string download_display_name(const std::optional<std::string>& saved_path,
                                  const std::optional<std::string>& recorded_path,
                                  std::string_view url_text);

// The name of the folder a file was saved in, as the file manager shows it;
// "Downloads" when the path names none.
std::string download_folder_name(const std::optional<std::string>& path);

// A finished download as its notification tells of it.
struct FinishedDownload {
  std::string display_name;
  std::string folder_name;
  std::optional<host::SavedFile> file;  // none: nothing the user can open
};

// The notification for the downloads of one burst (at least one), with id `id`.
host::Notification downloads_done_notification(std::int32_t id,
                                               const std::vector<FinishedDownload>& burst);

// The notifications of finished downloads: the burst being collected, and
// which files each notification shown stands for. Any thread.
class DownloadNotices {
 public:
  // Adds a finished download to the burst; true when it starts one (the
  // caller then shows it with take_burst() after kDownloadBurstWindow).
  bool add(FinishedDownload download);
  // The notification of the burst collected so far, now remembered under its
  // id; none when nothing was collected.
  std::optional<host::Notification> take_burst();
  // The files the notification `id` stands for (still the most recent ones).
  std::vector<host::SavedFile> files_of(std::int32_t id) const;

 private:
  // Older notifications' files are forgotten; their buttons then do nothing.
  static constexpr std::size_t kRemembered = 64;
  mutable std::mutex mutex_;
  std::vector<FinishedDownload> burst_;
  std::int32_t next_id_ = kFirstDownloadNotificationId;
  std::deque<std::pair<std::int32_t, std::vector<host::SavedFile>>> shown_;
};

// What the user's action on the download notification `action` asks of the
// host, if it is one: "open" opens its one file, every other action (the
// click on the body, "show") shows its files in their folder.
void act_on_download_notification(host::Host& host, const DownloadNotices& notices,
                                  const host::NotificationAction& action);

// The main window's download handler.
class DownloadHandler {
 public:
  // `wait` blocks for the burst window on a worker (tests replace it).
  DownloadHandler(host::Host& host, std::shared_ptr<DownloadRecord> record,
                  std::shared_ptr<DownloadNotices> notices,
                  std::function<void(std::chrono::milliseconds)> wait = nullptr);
  void operator()(const host::DownloadEvent& event) const;

 private:
  host::Host* host_;
  std::shared_ptr<DownloadRecord> record_;
  std::shared_ptr<DownloadNotices> notices_;
  std::function<void(std::chrono::milliseconds)> wait_;
};

}  // namespace kx::shell
