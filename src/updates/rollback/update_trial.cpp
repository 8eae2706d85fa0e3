/*
 * Keeps an update trial and its outcome in a per-user state folder. The trial record is a set of
 * NUL-terminated fields, failed package digests go in an append-only list, and a rollback notice
 * is shown once. Writers create the folder, set it to 0700 and write through its descriptor with
 * O_NOFOLLOW, then fsync. Readers accept only regular files of bounded size, and decode_trial
 * refuses any record whose fields fail the name checks the install uses.
 */
#include "updates/rollback/update_trial.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "updates/rollback/bundle_folders.h"

namespace kx::updates {
namespace {

constexpr std::string_view kTrialMagic = "korvexa-update-trial-1";
constexpr const char* kFailedFile = "failed-updates";
constexpr const char* kNoticeFile = "update-rolled-back";
constexpr std::size_t kMaxVersion = 128;
constexpr std::size_t kMaxStateFile = 64 * 1024;

std::string errno_text() {
  return std::strerror(errno);
}

// This matches the form package_digest writes: 64 lower-case hex characters. Upper case fails.
bool is_digest(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool is_version_text(std::string_view text) {
  // Printable ASCII without spaces, 1 to 128 characters, so a version cannot bring a newline or a
  // NUL into a state file.
  return !text.empty() && text.size() <= kMaxVersion &&
         std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

std::vector<std::string_view> split_nul(std::string_view bytes) {
  std::vector<std::string_view> fields;
  while (!bytes.empty()) {
    const auto end = bytes.find('\0');
    // A last field without its NUL voids the whole record, so "a\0b" yields no fields rather than
    // fewer.
    if (end == std::string_view::npos) return {};  // every field ends in a NUL
    fields.push_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
  }
  return fields;
}

// The state folder, made 0700 where missing (its parents too).
Result<UniqueFd> open_state_folder(const std::filesystem::path& folder) {
  if (!folder.is_absolute()) return fail("no state folder");
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail("cannot make " + folder.string() + ": " + ec.message());
  // create_directories uses default modes, so the folder itself is narrowed to 0700 once opened;
  // its parents keep their modes.
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return fail("cannot open " + folder.string() + ": " + errno_text());
  ::fchmod(fd.get(), 0700);
  return fd;
}

// A small file of ours in `folder`: no link, bounded.
std::optional<std::string> read_state_file(const std::filesystem::path& folder, const char* name) {
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir) return std::nullopt;
  // O_NONBLOCK keeps the open from hanging on a FIFO under this name, which the file-type check
  // below then refuses.
  UniqueFd file(::openat(dir.get(), name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!file) return std::nullopt;
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string text;
  std::array<char, 4096> buffer{};
  // A file that grows past kMaxStateFile bytes reads as absent rather than cut short.
  while (text.size() <= kMaxStateFile) {
    const ssize_t n = ::read(file.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return text;
    text.append(buffer.data(), std::size_t(n));
  }
  return std::nullopt;
}

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(errno_text());
    bytes.remove_prefix(std::size_t(n));
  }
  return {};
}

}  // namespace

std::string encode_trial(const UpdateTrial& trial) {
  std::string bytes;
  // The marker comes first and every field ends in a NUL, as split_nul requires, so a record
  // always has exactly five fields.
  for (std::string_view field :
       {kTrialMagic, std::string_view(trial.folder.native()), std::string_view(trial.kept_name),
        std::string_view(trial.package_digest), std::string_view(trial.version)}) {
    bytes.append(field);
    bytes.push_back('\0');
  }
  return bytes;
}

std::optional<UpdateTrial> decode_trial(std::string_view bytes) {
  const auto fields = split_nul(bytes);
  if (fields.size() != 5 || fields[0] != kTrialMagic) return std::nullopt;
  UpdateTrial trial{.folder = std::filesystem::path(std::string(fields[1])),
                    .kept_name = std::string(fields[2]),
                    .package_digest = std::string(fields[3]),
                    .version = std::string(fields[4])};
  const std::string name = trial.folder.filename().string();
  // The folder must be absolute and already normal (no "." or ".." parts), and it needs a real
  // last name. The kept name must be a sibling name of that very folder.
  if (!trial.folder.is_absolute() || name.empty() || name == "." || name == ".." ||
      trial.folder.lexically_normal() != trial.folder ||
      !is_bundle_sibling_name(trial.kept_name, bundle_sibling_prefix(trial.folder)) ||
      !is_digest(trial.package_digest) || !is_version_text(trial.version)) {
    return std::nullopt;
  }
  return trial;
}

UniqueFd take_inherited_pipe(const char* variable, bool for_writing) {
  const char* value = std::getenv(variable);
  if (!value) return {};
  // The value is copied before unsetenv, and the variable is removed whatever the checks below
  // decide.
  const std::string text = value;
  ::unsetenv(variable);
  int fd = -1;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), fd);
  // Only a whole decimal number above 2 is taken, so standard input, output and error are never
  // claimed; "7x" and "2" both give an empty descriptor.
  if (ec != std::errc() || end != text.data() + text.size() || fd <= STDERR_FILENO) return {};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return {};
  const int flags = ::fcntl(fd, F_GETFL);
  // The open mode must match the direction asked for, so a read end offered for writing is
  // refused.
  if (flags < 0 || (flags & O_ACCMODE) != (for_writing ? O_WRONLY : O_RDONLY)) return {};
  if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return {};
  return UniqueFd(fd);
}

std::filesystem::path state_folder(const char* xdg_state_home, const char* home,
                                   std::string_view app_id) {
  // An id with a slash gives an empty path, which open_state_folder refuses as not absolute.
  if (app_id.empty() || app_id.find('/') != std::string_view::npos) return {};
  // An absolute XDG_STATE_HOME wins; otherwise HOME is used, and relative values count as unset.
  // "/home/u" and "app" give "/home/u/.local/state/app".
  if (xdg_state_home && *xdg_state_home == '/') {
    return std::filesystem::path(xdg_state_home) / std::string(app_id);
  }
  if (home && *home == '/') {
    return std::filesystem::path(home) / ".local" / "state" / std::string(app_id);
  }
  return {};
}

std::filesystem::path state_folder(std::string_view app_id) {
  return state_folder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"), app_id);
}

Result<void> remember_failed_update(const std::filesystem::path& folder, std::string_view digest) {
  if (!is_digest(digest)) return fail("not a package digest");
  auto dir = open_state_folder(folder);
  if (!dir) return fail(dir.error());
  // O_APPEND adds each digest as its own line after those already kept, and fchmod narrows a file
  // that existed with wider modes.
  UniqueFd file(::openat(dir->get(), kFailedFile,
                         O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) return fail(std::string("cannot open ") + kFailedFile + ": " + errno_text());
  ::fchmod(file.get(), 0600);
  if (auto written = write_all(file.get(), std::string(digest) + "\n"); !written) {
    return fail(std::string("cannot write ") + kFailedFile + ": " + written.error());
  }
  if (::fsync(file.get()) != 0) return fail(std::string("cannot write ") + kFailedFile);
  return {};
}

std::vector<std::string> failed_updates(const std::filesystem::path& folder) {
  std::vector<std::string> digests;
  const auto text = read_state_file(folder, kFailedFile);
  if (!text) return digests;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    // Lines that are not digests are skipped, so a torn last line is ignored.
    if (is_digest(line)) digests.emplace_back(line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return digests;
}

Result<void> leave_rollback_notice(const std::filesystem::path& folder, std::string_view version) {
  if (!is_version_text(version)) return fail("not a version");
  auto dir = open_state_folder(folder);
  if (!dir) return fail(dir.error());
  UniqueFd file(::openat(dir->get(), kNoticeFile,
                         O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) return fail(std::string("cannot open ") + kNoticeFile + ": " + errno_text());
  ::fchmod(file.get(), 0600);
  if (auto written = write_all(file.get(), version); !written) return written;
  if (::fsync(file.get()) != 0) return fail(std::string("cannot write ") + kNoticeFile);
  return {};
}

std::optional<std::string> take_rollback_notice(const std::filesystem::path& folder) {
  const auto text = read_state_file(folder, kNoticeFile);
  if (!text) return std::nullopt;
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // Whoever removes the file shows it: once, however many shells look.
  if (!dir || ::unlinkat(dir.get(), kNoticeFile, 0) != 0) return std::nullopt;
  // The file has already been removed, so a notice with bad content is dropped rather than shown.
  if (!is_version_text(*text)) return std::nullopt;
  return *text;
}

}  // namespace kx::updates
