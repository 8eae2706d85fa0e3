#include "lib/downloads.h"

#include <filesystem>

#include "lib/texts.h"
#include "url/url.h"

namespace kx {
namespace {

// Copies `bytes`, replacing every ill-formed UTF-8 sequence with U+FFFD.
std::string valid_utf8(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 < 0x80) {
      len = 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    }
    if (len == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t n = 1;  // bytes of a well-formed prefix
    for (; n < len && i + n < bytes.size(); ++n) {
      const auto b = static_cast<unsigned char>(bytes[i + n]);
      const unsigned char min = n == 1 ? lo : 0x80;
      const unsigned char max = n == 1 ? hi : 0xBF;
      if (b < min || b > max) break;
    }
    if (n == len) {
      out.append(bytes.substr(i, len));
    } else {
      out += kReplacement;  // one replacement per maximal ill-formed prefix
    }
    i += n;
  }
  return out;
}

std::optional<std::string> file_name_of(const std::optional<std::string>& path) {
  if (!path || path->empty()) return std::nullopt;
  const std::filesystem::path name = std::filesystem::path(*path).filename();
  // "." and ".." name directories, not a file.
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return valid_utf8(name.native());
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
