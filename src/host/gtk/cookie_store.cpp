#include "host/gtk/cookie_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <glib.h>

#include "common/unique_fd.h"

namespace kx::host::gtk {
namespace {

// What SQLite writes beside the database while it changes it. A stale one
// is read back at the next open, so a planted one is as bad as a planted
// database.
constexpr const char* kSidecars[] = {"-journal", "-wal", "-shm"};

std::string errno_text(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

bool ours_and_plain(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

// Leaves at `name` in `dir` either nothing or a plain file of ours, mode 0600.
Result<void> tidy_entry(int dir, const std::string& name) {
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};
    return fail(errno_text("cannot inspect " + name));
  }
  if (!ours_and_plain(st)) {
    if (::unlinkat(dir, name.c_str(), 0) != 0) return fail(errno_text("cannot remove " + name));
    return {};
  }
  if ((st.st_mode & 07777) != 0600 && ::fchmodat(dir, name.c_str(), 0600, 0) != 0)
    return fail(errno_text("cannot restrict " + name));
  return {};
}

}  // namespace

Result<std::string> prepare_cookie_file(const std::string& folder) {
  if (::g_mkdir_with_parents(folder.c_str(), 0700) != 0)
    return fail(errno_text("cannot create " + folder));
  // O_NOFOLLOW: a folder that is a link is not ours to trust.
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir) return fail(errno_text("cannot open " + folder));
  struct stat st {};
  if (::fstat(dir.get(), &st) != 0) return fail(errno_text("cannot inspect " + folder));
  if (st.st_uid != ::geteuid()) return fail(folder + " belongs to another user");
  if ((st.st_mode & 07777) != 0700 && ::fchmod(dir.get(), 0700) != 0)
    return fail(errno_text("cannot restrict " + folder));

  const std::string name = kCookieFileName;
  for (const char* suffix : kSidecars) {
    if (auto r = tidy_entry(dir.get(), name + suffix); !r) return fail(r.error());
  }
  if (auto r = tidy_entry(dir.get(), name); !r) return fail(r.error());
  UniqueFd file(::openat(dir.get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) return fail(errno_text("cannot open " + name));
  // Checked again on what was opened: the folder is ours alone by now, so
  // this is what the engine opens by name a moment later.
  if (::fstat(file.get(), &st) != 0 || !ours_and_plain(st))
    return fail(name + " is not a plain file of this user's");
  if ((st.st_mode & 07777) != 0600 && ::fchmod(file.get(), 0600) != 0)
    return fail(errno_text("cannot restrict " + name));
  return folder + "/" + name;
}

}  // namespace kx::host::gtk
