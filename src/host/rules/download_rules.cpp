#include "host/rules/download_rules.h"

#include <array>

namespace kx::host {
namespace {

// Types that start something when they are opened: programs, installers,
// scripts, launchers, and documents whose default handler runs code of theirs.
constexpr std::array<std::string_view, 37> kLaunchable{
    "application/x-executable",
    "application/x-pie-executable",
    "application/x-sharedlib",
    "application/x-object",
    "application/x-core",
    "application/x-desktop",
    "application/vnd.appimage",
    "application/x-iso9660-appimage",
    "application/vnd.flatpak",
    "application/vnd.flatpak.ref",
    "application/vnd.flatpak.repo",
    "application/vnd.debian.binary-package",
    "application/x-deb",
    "application/x-rpm",
    "application/x-redhat-package-manager",
    "application/vnd.snap",
    "application/x-shellscript",
    "application/x-csh",
    "application/x-perl",
    "application/x-ruby",
    "application/x-php",
    "text/x-python",
    "text/x-python3",
    "application/x-python-bytecode",
    "application/x-java-archive",
    "application/x-java",
    "application/x-java-jnlp-file",
    "application/javascript",
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/x-msi",
    "application/x-ms-shortcut",
    "application/x-bat",
    "application/x-mswinurl",
    "application/x-trash",  // a backup file: its handler is anyone's guess
    "inode/directory",
    "application/x-sh",
};

// Text that GLib counts as possibly executable, since any text can be a script,
// but whose default handler is an editor or a spreadsheet: the exports the
// application offers. A script gets a type of its own from its name or its
// first line, and that type is refused above.
constexpr std::array<std::string_view, 4> kPlainText{
    "text/plain",
    "text/csv",
    "text/tab-separated-values",
    "text/markdown",
};

bool listed(std::string_view type, const auto& table,
            const std::function<bool(std::string_view)>& is_a) {
  for (std::string_view entry : table) {
    if (type == entry || is_a(entry)) return true;
  }
  return false;
}

}  // namespace

bool admit_download(Bucket& budget, bool user_gesture, bool asked_by_own_page,
                    std::chrono::milliseconds now) {
  if (!user_gesture && !asked_by_own_page) return false;
  return take_token(budget, kDownloads, now);
}

bool leaves_room(std::uint64_t available, std::uint64_t total, std::uint64_t still_to_write) {
  if (still_to_write >= available) return false;
  const std::uint64_t left = available - still_to_write;
  return left >= kMinFreeBytes && left >= total / 100 * kMinFreePercent;
}

bool may_open_with_default_app(std::string_view content_type, bool can_be_executable,
                               const std::function<bool(std::string_view)>& is_a) {
  // Nothing known about it: whatever handles "any data" is no choice for it.
  if (content_type.empty() || content_type == "application/octet-stream") return false;
  if (listed(content_type, kLaunchable, is_a)) return false;
  if (!can_be_executable) return true;
  // Only the exact plain-text types: a kind of text/plain with a type of its
  // own (a script) stays refused.
  for (std::string_view entry : kPlainText) {
    if (content_type == entry) return true;
  }
  return false;
}

}  // namespace kx::host
