#include "shell/downloads.h"

#include <filesystem>

#include "common/utf8.h"
#include "shell/texts.h"
#include "url/url.h"

namespace kx {
namespace {

std::optional<std::string> file_name_of(const std::optional<std::string>& path) {
  if (!path || path->empty()) return std::nullopt;
  const std::filesystem::path name = std::filesystem::path(*path).filename();
  // "." and ".." name directories, not a file.
  if (name.empty() || name == "." || name == "..") return std::nullopt;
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

void DownloadRecord::requested(const std::string& url, std::optional<std::string> path) {
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(url, std::move(path));
}

std::optional<std::string> DownloadRecord::finished(const std::string& url) {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(url);
  if (it == entries_.end()) return std::nullopt;
  std::optional<std::string> path = std::move(it->second);
  entries_.erase(it);
  return path;
}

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
  return std::string(texts::kDownloadUnnamed);
}

host::Notification download_done_notification(std::string_view display_name) {
  host::Notification n;
  n.id = kDownloadNotificationId;
  n.title = std::string(texts::kDownloadDoneTitle);
  n.body = std::string(display_name) + std::string(texts::kDownloadDoneBodySuffix);
  return n;
}

void DownloadHandler::operator()(const host::DownloadEvent& event) const {
  if (event.kind == host::DownloadEvent::Kind::Requested) {
    record_->requested(event.url, event.path);
    return;
  }
  // The lock is released before the notification goes out.
  const std::optional<std::string> recorded = record_->finished(event.url);
  if (!event.success) return;
  const std::string name = download_display_name(event.path, recorded, event.url);
  // Nobody waits for the outcome: a download notification that cannot be
  // shown is not reported anywhere.
  host_->notify(download_done_notification(name), nullptr);
}

}  // namespace kx
