#pragma once

// Downloads of the main window: every download proceeds where the web view puts
// it, and a finished one is announced with a notification naming the file.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"

namespace kx {

// The id of download notifications. The notification counter never hands out 0,
// so a tap on one of them has no pending in-app path and only brings the main
// window forward.
inline constexpr std::int32_t kDownloadNotificationId = 0;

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

// The notification for a finished download named `display_name`.
host::Notification download_done_notification(std::string_view display_name);

// The main window's download handler.
class DownloadHandler {
 public:
  DownloadHandler(host::Host& host, std::shared_ptr<DownloadRecord> record)
      : host_(&host), record_(std::move(record)) {}
  void operator()(const host::DownloadEvent& event) const;

 private:
  host::Host* host_;
  std::shared_ptr<DownloadRecord> record_;
};

}  // namespace kx
