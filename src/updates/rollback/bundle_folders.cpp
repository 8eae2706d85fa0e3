/*
 * Works on the installed bundle folder and its update siblings only through a descriptor of their
 * parent, with lookups that do not follow links. Leftover removal lists the parent and keeps
 * sibling-pattern names that are this user's folders. It then locks each one without waiting and
 * deletes those it locked. Restoring checks both folders, swaps them with one renameat2 exchange,
 * syncs the parent and deletes what now carries the kept name.
 */
#include "updates/rollback/bundle_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace kx::updates {
namespace {

std::string errno_text() {
  return std::strerror(errno);
}

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A sibling of ours: a folder (not a link to one) owned by this user.
bool is_own_folder_at(int parent_fd, const std::string& name, struct stat* st) {
  if (::fstatat(parent_fd, name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return S_ISDIR(st->st_mode) && st->st_uid == ::geteuid();
}

Result<UniqueFd> open_parent(const std::filesystem::path& folder) {
  const std::filesystem::path parent = folder.parent_path();
  UniqueFd fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return fail("cannot open " + parent.string() + ": " + errno_text());
  return fd;
}

}  // namespace

std::string bundle_sibling_prefix(const std::filesystem::path& folder) {
  // For "/opt/app" this gives ".app.update-", so a sibling reads like ".app.update-Ab12Cd".
  return "." + folder.filename().string() + ".update-";
}

bool is_bundle_sibling_name(std::string_view name, std::string_view prefix) {
  // The name must be exactly the prefix plus six characters, each an ASCII letter or digit. An
  // empty prefix matches nothing.
  if (prefix.empty() || name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     is_ascii_alnum);
}

Result<std::vector<std::string>> names_in(int dir_fd) {
  // The DIR takes over the descriptor it is built on and closedir closes it, so a duplicate is
  // used and the caller's dir_fd stays open. release() hands the copy to the DIR once fdopendir
  // succeeded, and the listing is rewound to the first entry.
  UniqueFd copy(::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0));
  if (!copy) return fail(errno_text());
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(copy.get()));
  if (!dir) return fail(errno_text());
  copy.release();
  ::rewinddir(dir.get());
  std::vector<std::string> names;
  // readdir returns null both at the end and on error; errno, cleared first, tells the two apart.
  errno = 0;
  while (dirent* e = ::readdir(dir.get())) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  if (errno != 0) return fail(errno_text());
  return names;
}

// A folder its owner may not enter or empty is opened up first: removal must
// not depend on the modes an archive or a user left.
Result<void> remove_tree_at(int parent_fd, const std::string& name) {
  struct stat st {};
  if (::fstatat(parent_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};
    return fail("cannot remove " + name + ": " + errno_text());
  }
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(parent_fd, name.c_str(), 0) != 0 && errno != ENOENT) {
      return fail("cannot remove " + name + ": " + errno_text());
    }
    return {};
  }
  // Only the owner's read, write and search bits are added; the other mode bits are kept.
  if ((st.st_mode & S_IRWXU) != S_IRWXU) {
    // Best effort: a folder this leaves closed fails the opening or listing
    // below, which reports why.
    [[maybe_unused]] const int opened_up =
        ::fchmodat(parent_fd, name.c_str(), (st.st_mode & 07777) | S_IRWXU, 0);
  }
  UniqueFd dir(::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir) return fail("cannot open " + name + ": " + errno_text());
  auto names = names_in(dir.get());
  if (!names) return fail("cannot list " + name + ": " + names.error());
  // Removal is depth-first: each child goes before its folder, and the first failure stops the
  // walk.
  for (const auto& child : *names) {
    if (auto removed = remove_tree_at(dir.get(), child); !removed) return removed;
  }
  // ENOENT is tolerated in both unlinks, so a name that vanished meanwhile counts as removed.
  if (::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
    return fail("cannot remove " + name + ": " + errno_text());
  }
  return {};
}

Result<void> exchange_at(int parent_fd, const std::string& a, const std::string& b) {
  // Called through syscall(): not every C library has a wrapper for it.
  if (::syscall(SYS_renameat2, parent_fd, a.c_str(), parent_fd, b.c_str(), RENAME_EXCHANGE) != 0) {
    return fail("cannot exchange " + a + " and " + b + ": " + errno_text());
  }
  return {};
}

Result<UniqueFd> lock_folder_at(int parent_fd, const std::string& name) {
  UniqueFd fd(::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return fail("cannot open " + name + ": " + errno_text());
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
    return fail("cannot lock " + name + ": " + errno_text());
  return fd;
}

void remove_bundle_leftovers(const std::filesystem::path& folder) {
  auto parent = open_parent(folder);
  if (!parent) return;
  auto names = names_in(parent->get());
  if (!names) return;
  const std::string prefix = bundle_sibling_prefix(folder);
  for (const auto& name : *names) {
    if (!is_bundle_sibling_name(name, prefix)) continue;
    struct stat st {};
    // Links and other users' folders are never touched, even when their names match.
    if (!is_own_folder_at(parent->get(), name, &st)) continue;
    // An install or a watcher that still needs it holds the lock.
    auto lock = lock_folder_at(parent->get(), name);
    // A lock that cannot be taken means the sibling is in use, so it is skipped; a taken lock is
    // held until its removal has finished.
    if (!lock) continue;
    (void)remove_tree_at(parent->get(), name);
  }
}

Result<void> restore_kept_bundle(const std::filesystem::path& folder,
                                 const std::string& kept_name) {
  const std::string name = folder.filename().string();
  // Only a name of this folder's sibling pattern is accepted, so nothing else in the parent can be
  // swapped in.
  if (name.empty() || !is_bundle_sibling_name(kept_name, bundle_sibling_prefix(folder))) {
    return fail("not a kept bundle of " + folder.string() + ": " + kept_name);
  }
  auto parent = open_parent(folder);
  if (!parent) return fail(parent.error());
  struct stat kept {};
  if (!is_own_folder_at(parent->get(), kept_name, &kept)) {
    return fail("the kept bundle " + kept_name + " is not a folder of this user");
  }
  struct stat installed {};
  if (::fstatat(parent->get(), name.c_str(), &installed, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISDIR(installed.st_mode)) {
    return fail("the installed bundle " + folder.string() + " is not a folder");
  }
  // After the exchange the old bundle sits in `folder`'s place and the failed one carries
  // `kept_name`. The parent is then synced so the changed entries reach the disk.
  if (auto swapped = exchange_at(parent->get(), kept_name, name); !swapped) return swapped;
  ::fsync(parent->get());
  // What failed now carries the kept name; a removal that stops half-way
  // leaves a leftover for the next start.
  (void)remove_tree_at(parent->get(), kept_name);
  return {};
}

}  // namespace kx::updates
