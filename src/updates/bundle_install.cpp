#include "updates/bundle_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/unique_fd.h"
#include "updates/archive_unpack.h"
#include "updates/private_folder.h"
#include "updates/rollback/bundle_folders.h"

// Why the install cannot leave a broken shell behind.
//
// The new bundle is unpacked into a folder of its own beside the installed
// one (same parent, so the same file system), checked, and flushed to disk
// with everything in it. Up to there the installed folder has not been
// touched: a refused archive, a full disk or a crash leaves it as it was, and
// at most a half-filled sibling behind, which carries a recognisable name and
// is removed by the next start or install. Then renameat2(RENAME_EXCHANGE) trades the
// two folders in one step: at every instant the installed folder's name
// stands for one whole bundle, old or new. The old bundle, now under the
// sibling's name, is removed, or kept (and locked) until the new version has
// shown that it starts (rollback/update_trial.h).
//
// A full disk is found out twice: before anything is written, from the sizes
// the archive's own headers declare against the free space; and while
// unpacking, where any write the system refuses or cuts short fails the
// install. What was written is then read back after the flush and compared
// with the archive, file by file, so no file the disk lost or left as a hole
// is ever exchanged in.
//
// The running shell keeps executing the old files it has open; the flow then
// starts the new bin/korvexa under the unchanged name.

namespace kx::updates {
namespace {

std::string errno_text() {
  return std::strerror(errno);
}

// Flushes every file and folder below an open folder, then the folder itself.
Result<void> sync_tree(int dir_fd) {
  auto names = names_in(dir_fd);
  if (!names) return fail(names.error());
  for (const auto& name : *names) {
    struct stat st {};
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return fail("cannot look at " + name + ": " + errno_text());
    }
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;  // links live in their folder
    UniqueFd fd(::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return fail("cannot open " + name + ": " + errno_text());
    if (S_ISDIR(st.st_mode)) {
      if (auto synced = sync_tree(fd.get()); !synced) return synced;
    } else if (::fsync(fd.get()) != 0) {
      return fail("cannot write " + name + " to disk: " + errno_text());
    }
  }
  if (::fsync(dir_fd) != 0) return fail("cannot write a folder to disk: " + errno_text());
  return {};
}

// The folder beside the installed one, removed with what it holds on every
// path unless kept: before the exchange it holds the unpacked new bundle,
// after it the old. Locked for its whole life, so that no other start takes
// it for a leftover.
class SiblingFolder {
 public:
  SiblingFolder(int parent_fd, std::string name, UniqueFd lock)
      : parent_fd_(parent_fd), name_(std::move(name)), lock_(std::move(lock)) {}
  SiblingFolder(const SiblingFolder&) = delete;
  SiblingFolder& operator=(const SiblingFolder&) = delete;
  ~SiblingFolder() { (void)remove(); }

  const std::string& name() const { return name_; }
  Result<void> remove() {
    if (name_.empty()) return {};
    auto removed = remove_tree_at(parent_fd_, name_);
    if (removed) name_.clear();
    return removed;
  }
  // What it holds now stays; the caller keeps it locked.
  std::string keep() { return std::exchange(name_, std::string()); }

 private:
  int parent_fd_;
  std::string name_;
  UniqueFd lock_;
};

// The program must be a file of the bundle itself that may be run: a link,
// even one inside the bundle, is refused like a missing program.
Result<void> check_program(int bundle_fd) {
  struct stat st {};
  if (::fstatat(bundle_fd, "bin/korvexa", &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return fail(std::string(kUnstartableBundle) + "no bin/korvexa: " + errno_text());
  }
  if (S_ISLNK(st.st_mode)) return fail(std::string(kUnstartableBundle) + "bin/korvexa is a link");
  if (!S_ISREG(st.st_mode))
    return fail(std::string(kUnstartableBundle) + "bin/korvexa is not a file");
  if ((st.st_mode & S_IXUSR) == 0) {
    return fail(std::string(kUnstartableBundle) + "bin/korvexa is not executable");
  }
  return {};
}

// Refuses an install the file system under `parent_fd` has no room for.
Result<void> check_free_space(int parent_fd, std::span<const std::uint8_t> package,
                              const ArchiveLimits& limits) {
  auto needed = unpacked_disk_size(package, ArchiveFormat::GzipTar, limits);
  if (!needed) return fail("cannot unpack the bundle: " + needed.error());
  struct statvfs fs {};
  if (::fstatvfs(parent_fd, &fs) != 0) return fail("cannot find the free space: " + errno_text());
  const std::uint64_t free_bytes = std::uint64_t{fs.f_bavail} * fs.f_frsize;
  if (*needed > free_bytes) {
    return fail("not enough free space for the bundle: it needs " + std::to_string(*needed) +
                " bytes, " + std::to_string(free_bytes) + " are free");
  }
  return {};
}

}  // namespace

Result<std::filesystem::path> bundle_folder_of(const std::filesystem::path& executable) {
  const std::filesystem::path bin = executable.parent_path();
  const std::filesystem::path folder = bin.parent_path();
  if (!executable.is_absolute() || executable.filename() != "korvexa" || bin.filename() != "bin" ||
      folder.filename().empty() || folder == folder.root_path()) {
    return fail("not the executable of an installed bundle: " + executable.string());
  }
  return folder;
}

bool is_bundle_package(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
}

Result<InstalledBundle> install_bundle(std::span<const std::uint8_t> package,
                                       const std::filesystem::path& installed_folder,
                                       const BundleInstallOptions& options) {
  const auto step = [&](std::string_view name) {
    if (options.at_step) options.at_step(name);
  };
  if (!is_bundle_package(package)) return fail("invalid package for a bundle: not gzip data");

  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::canonical(installed_folder, ec);
  if (ec) return fail("cannot find the installed bundle " + installed_folder.string());
  const std::filesystem::path parent = folder.parent_path();
  const std::string name = folder.filename().string();
  if (name.empty() || parent == folder) return fail("cannot install over " + folder.string());

  UniqueFd parent_fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent_fd) return fail("cannot open " + parent.string() + ": " + errno_text());
  struct stat installed {};
  if (::fstatat(parent_fd.get(), name.c_str(), &installed, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISDIR(installed.st_mode)) {
    return fail("the installed bundle " + folder.string() + " is not a folder");
  }
  // The exchange itself would succeed in a folder of ours we may not write;
  // one the user made read-only is theirs to keep as it is.
  if (::faccessat(parent_fd.get(), name.c_str(), W_OK, AT_EACCESS) != 0) {
    return fail("cannot write " + folder.string() + ": " + errno_text());
  }

  remove_bundle_leftovers(folder);
  if (auto room = check_free_space(parent_fd.get(), package, options.limits); !room) {
    return fail(room.error());
  }
  auto created = create_private_folder(parent, bundle_sibling_prefix(folder));
  if (!created) return fail(created.error());
  const std::string sibling_name = created->filename().string();
  auto lock = lock_folder_at(parent_fd.get(), sibling_name);
  if (!lock) {
    (void)remove_tree_at(parent_fd.get(), sibling_name);
    return fail(lock.error());
  }
  SiblingFolder sibling(parent_fd.get(), sibling_name, std::move(*lock));
  step("sibling-created");

  auto unpacked = unpack_archive(package, *created,
                                 UnpackRules{.format = ArchiveFormat::GzipTar,
                                             .links = true,
                                             .single_top_folder = true,
                                             .limits = options.limits,
                                             .after_entry = [&] { step("entry-written"); }});
  if (!unpacked) return fail("cannot unpack the bundle: " + unpacked.error());
  step("unpacked");

  UniqueFd bundle_fd(::openat(parent_fd.get(), sibling.name().c_str(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!bundle_fd) return fail("cannot open the unpacked bundle: " + errno_text());
  if (auto runnable = check_program(bundle_fd.get()); !runnable) return fail(runnable.error());
  if (::fchmod(bundle_fd.get(), installed.st_mode & 07777) != 0) {
    return fail("cannot set the mode of the unpacked bundle: " + errno_text());
  }
  if (auto synced = sync_tree(bundle_fd.get()); !synced) return fail(synced.error());
  if (auto whole = check_unpacked(bundle_fd.get(), *unpacked); !whole) {
    return fail("the unpacked bundle is damaged: " + whole.error());
  }
  // The sibling's own name, so the exchange can never reach the disk without it.
  if (::fsync(parent_fd.get()) != 0) return fail("cannot write a folder to disk: " + errno_text());
  step("synced");

  // A lock follows the folder, not its name: the old bundle is locked before
  // it leaves, so it is never unlocked under the sibling's name.
  UniqueFd old_lock;
  if (options.keep_old) {
    auto locked = lock_folder_at(parent_fd.get(), name);
    if (!locked) return fail("another install holds " + folder.string() + ": " + locked.error());
    old_lock = std::move(*locked);
  }
  if (auto swapped = exchange_at(parent_fd.get(), sibling.name(), name); !swapped) {
    return fail(swapped.error());
  }
  // The exchange happened; from here on the new bundle is installed, and a
  // failure to flush the parent or remove the old bundle does not undo that.
  ::fsync(parent_fd.get());
  step("exchanged");
  InstalledBundle result{.folder = folder, .kept = {}};
  if (options.keep_old) {
    result.kept = KeptBundle{.name = sibling.keep(), .lock = std::move(old_lock)};
    step("old-kept");
  } else {
    (void)sibling.remove();
    step("old-removed");
  }
  return result;
}

}  // namespace kx::updates
