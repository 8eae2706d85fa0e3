#include "host/gtk/download_staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include "host/rules/download_name.h"

namespace kx::host::gtk {
namespace {

constexpr std::size_t kShortFileNameBytes = 143;
// The file in the private folder: short, so that the web view's own names
// beside it ("<name>.wkdownload~") fit the shortest limit too.
constexpr std::size_t kStagedNameBytes = 120;
constexpr unsigned kMaxNumber = 10000;
// The names the web view writes beside its destination: the part being
// downloaded and a backup of an earlier part (never made in a fresh folder).
constexpr std::array<std::string_view, 3> kWebViewSuffixes{"", ".wkdownload", ".wkdownload~"};

std::string error_text(std::string_view what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

std::string random_letters(std::size_t count) {
  static constexpr std::string_view kLetters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device source;
  std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += kLetters[pick(source)];
  return out;
}

// Moves `from` (in `from_dir`) to `to` (in `to_dir`) only if `to` is free; on
// failure errno says why (EEXIST: the name is taken).
bool move_without_replacing(int from_dir, const std::string& from, int to_dir,
                            const std::string& to) {
  if (::renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  // A file system without that kind of rename: a link, too, is made only where
  // the name is free.
  if (::linkat(from_dir, from.c_str(), to_dir, to.c_str(), 0) != 0) return false;
  ::unlinkat(from_dir, from.c_str(), 0);
  return true;
}

}  // namespace

std::string choose_download_folder(const std::optional<std::string>& xdg_folder,
                                   const std::string& home) {
  std::error_code error;
  const std::filesystem::path home_path(home);
  if (xdg_folder && !xdg_folder->empty()) {
    const std::filesystem::path folder(*xdg_folder);
    // GLib names the home folder when no download folder is set: that is
    // "none", not a choice of the user's.
    const bool is_home =
        std::filesystem::path(folder).lexically_normal() == home_path.lexically_normal() ||
        std::filesystem::equivalent(folder, home_path, error);
    if (folder.is_absolute() && !is_home) {
      std::filesystem::create_directories(folder, error);
      if (std::filesystem::is_directory(folder, error)) return *xdg_folder;
    }
  }
  const std::filesystem::path fallback = home_path / "Downloads";
  // Made private, as a browser makes it: nobody else needs to see what comes in.
  if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) return home;
  if (std::filesystem::is_directory(fallback, error)) return fallback.string();
  return home;
}

namespace {

bool is_stage_name(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) ||
      name.size() != prefix.size() + StagedDownload::kStageNameLetters) {
    return false;
  }
  for (const char c : name.substr(prefix.size())) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter) return false;
  }
  return true;
}

// The names in a left-over private folder, if it holds nothing but what the web
// view writes for one download: plain files of ours, not linked elsewhere, all
// named after one file.
std::optional<std::vector<std::string>> own_files_in(int stage_fd) {
  const int fd = ::dup(stage_fd);
  if (fd < 0) return std::nullopt;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return std::nullopt;
  }
  std::vector<std::string> names;
  bool own = true;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(stage_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || st.st_nlink != 1 || names.size() >= kWebViewSuffixes.size()) {
      own = false;
      break;
    }
    names.emplace_back(name);
  }
  ::closedir(dir);
  if (!own) return std::nullopt;
  if (names.empty()) return names;  // killed before the web view wrote anything
  // The shortest name is the download's; every other is it plus a suffix.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
  for (const std::string& name : names) {
    bool named = false;
    for (const std::string_view suffix : kWebViewSuffixes) {
      named = named || name == names.front() + std::string(suffix);
    }
    if (!named) return std::nullopt;
  }
  return names;
}

}  // namespace

int remove_left_over_stages(const std::string& folder, std::string_view stage_prefix) {
  const UniqueFd folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder_fd || stage_prefix.empty()) return 0;
  std::vector<std::string> candidates;
  {
    const int fd = ::dup(folder_fd.get());
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
      if (fd >= 0) ::close(fd);
      return 0;
    }
    while (const dirent* entry = ::readdir(dir)) {
      if (is_stage_name(entry->d_name, stage_prefix)) candidates.emplace_back(entry->d_name);
    }
    ::closedir(dir);
  }
  int removed = 0;
  for (const std::string& name : candidates) {
    const UniqueFd stage(
        ::openat(folder_fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!stage || ::fstat(stage.get(), &st) != 0 || st.st_uid != ::geteuid() ||
        (st.st_mode & 07777) != 0700) {
      continue;
    }
    const auto files = own_files_in(stage.get());
    if (!files) continue;
    for (const std::string& file : *files) ::unlinkat(stage.get(), file.c_str(), 0);
    // Still the folder that was looked into, and empty now: else it stays.
    struct stat now {};
    if (::fstatat(folder_fd.get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == st.st_dev && now.st_ino == st.st_ino &&
        ::unlinkat(folder_fd.get(), name.c_str(), AT_REMOVEDIR) == 0) {
      ++removed;
    }
  }
  return removed;
}

// --- StagedDownload ----------------------------------------------------------------

Result<StagedDownload> StagedDownload::create(const std::string& folder, std::string_view name,
                                              std::string_view stage_prefix) {
  StagedDownload staged;
  staged.folder_ = folder;
  staged.name_ = std::string(name);
  staged.folder_fd_ = UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!staged.folder_fd_) return fail(error_text("cannot open " + folder, errno));
  // A name nobody has: made here, so nothing of anybody else's is inside.
  for (int attempt = 0; attempt < 100 && !staged.stage_fd_; ++attempt) {
    std::string stage_name = std::string(stage_prefix) + random_letters(kStageNameLetters);
    if (::mkdirat(staged.folder_fd_.get(), stage_name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return fail(error_text("cannot make a folder in " + folder, errno));
    }
    staged.stage_fd_ = UniqueFd(::openat(staged.folder_fd_.get(), stage_name.c_str(),
                                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!staged.stage_fd_) return fail(error_text("cannot open " + stage_name, errno));
    staged.stage_name_ = std::move(stage_name);
  }
  if (!staged.stage_fd_) return fail("no free folder name in " + folder);
  struct stat st {};
  if (::fstat(staged.stage_fd_.get(), &st) != 0) return fail(error_text("fstat", errno));
  staged.stage_dev_ = st.st_dev;
  staged.stage_ino_ = st.st_ino;
  staged.staged_name_ = numbered_download_name(name, 0, kStagedNameBytes);
  staged.staged_path_ = folder + "/" + staged.stage_name_ + "/" + staged.staged_name_;
  return staged;
}

StagedDownload::StagedDownload(StagedDownload&& other) noexcept
    : folder_(std::move(other.folder_)),
      name_(std::move(other.name_)),
      stage_name_(std::move(other.stage_name_)),
      staged_name_(std::move(other.staged_name_)),
      staged_path_(std::move(other.staged_path_)),
      folder_fd_(std::move(other.folder_fd_)),
      stage_fd_(std::move(other.stage_fd_)),
      stage_dev_(other.stage_dev_),
      stage_ino_(other.stage_ino_) {}

StagedDownload& StagedDownload::operator=(StagedDownload&& other) noexcept {
  if (this != &other) {
    discard();
    folder_ = std::move(other.folder_);
    name_ = std::move(other.name_);
    stage_name_ = std::move(other.stage_name_);
    staged_name_ = std::move(other.staged_name_);
    staged_path_ = std::move(other.staged_path_);
    folder_fd_ = std::move(other.folder_fd_);
    stage_fd_ = std::move(other.stage_fd_);
    stage_dev_ = other.stage_dev_;
    stage_ino_ = other.stage_ino_;
  }
  return *this;
}

StagedDownload::~StagedDownload() {
  discard();
}

Result<std::string> StagedDownload::place() {
  if (!stage_fd_) return fail("the download was discarded");
  struct stat st {};
  if (::fstatat(stage_fd_.get(), staged_name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(st.st_mode)) {
    return fail("the web view wrote no file at " + staged_path_);
  }
  for (const std::size_t limit : {kMaxFileNameBytes, kShortFileNameBytes}) {
    bool too_long = false;
    for (unsigned n = 0; n < kMaxNumber && !too_long; ++n) {
      const std::string candidate = numbered_download_name(name_, n, limit);
      if (move_without_replacing(stage_fd_.get(), staged_name_, folder_fd_.get(), candidate)) {
        std::string placed = folder_ + "/" + candidate;
        remove_stage();
        return placed;
      }
      if (errno == ENAMETOOLONG) {
        too_long = true;
      } else if (errno != EEXIST) {
        return fail(error_text("cannot move the download to " + folder_, errno));
      }
    }
    if (!too_long) break;
  }
  return fail("no free name for " + name_ + " in " + folder_);
}

void StagedDownload::discard() {
  if (!stage_fd_) return;
  // Only the names the web view writes, in the folder made for it: whatever
  // else might be there is left, and then so is the folder.
  for (const std::string_view suffix : kWebViewSuffixes) {
    ::unlinkat(stage_fd_.get(), (staged_name_ + std::string(suffix)).c_str(), 0);
  }
  remove_stage();
}

void StagedDownload::remove_stage() {
  struct stat st {};
  // Removing a folder takes only an empty one; the name must still be the
  // folder made for this download.
  if (::fstatat(folder_fd_.get(), stage_name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISDIR(st.st_mode) && st.st_dev == stage_dev_ && st.st_ino == stage_ino_) {
    ::unlinkat(folder_fd_.get(), stage_name_.c_str(), AT_REMOVEDIR);
  }
  stage_fd_.reset();
  folder_fd_.reset();
}

}  // namespace kx::host::gtk
