/*
 * Makes private folders with mkdtemp and files with O_CREAT | O_EXCL | O_NOFOLLOW, so nothing
 * already on disk is reused. write_new_file reaches its file through a descriptor of the folder.
 * create_unnamed_file builds on create_private_folder and removes the name and the folder straight
 * away. FolderCleanup deletes a tree on scope exit unless keep() cleared its path.
 */
#include "updates/private_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace kx::updates {
namespace {

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  // Closing reports late write errors.
  int close() {
    int rc = ::close(fd);
    fd = -1;
    return rc;
  }
};

std::string errno_text() {
  return std::strerror(errno);
}

}  // namespace

Result<std::filesystem::path> create_private_folder(const std::filesystem::path& parent,
                                                    std::string_view prefix) {
  // A slash would place the folder below `parent` rather than directly in it, and a NUL would cut
  // the pattern short at the C call.
  if (prefix.find('/') != std::string_view::npos || prefix.find('\0') != std::string_view::npos) {
    return fail("a folder name may not contain a slash");
  }
  // mkdtemp rewrites the trailing six X in place, so it gets a writable, NUL-terminated copy:
  // "/tmp" and "pkg-" give "/tmp/pkg-XXXXXX", then for instance "/tmp/pkg-a1B2c3".
  std::string pattern = (parent / prefix).string() + "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) {
    return fail("cannot create a temporary folder under " + parent.string() + ": " + errno_text());
  }
  return std::filesystem::path(buffer.data());
}

Result<std::filesystem::path> write_new_file(const std::filesystem::path& folder,
                                             std::string_view name,
                                             std::span<const std::uint8_t> bytes) {
  // Only one plain name component passes. Empty, dot, dot-dot, a slash or a NUL would name the
  // folder, its parent, a subpath or a cut string.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    return fail("invalid file name: " + std::string(name));
  }
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.fd < 0) return fail("cannot open " + folder.string() + ": " + errno_text());
  const std::string file_name(name);
  Fd file(::openat(dir.fd, file_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   0600));
  std::filesystem::path path = folder / file_name;
  if (file.fd < 0) return fail("cannot create " + path.string() + ": " + errno_text());

  const std::uint8_t* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    // A short write continues from where it stopped, and EINTR retries.
    ssize_t n = ::write(file.fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write " + path.string() + ": " + errno_text());
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // The close result is checked because it can report a write error that write did not.
  if (file.close() != 0) return fail("cannot write " + path.string() + ": " + errno_text());
  return path;
}

Result<UniqueFd> create_unnamed_file(const std::filesystem::path& parent, std::string_view prefix) {
  auto folder = create_private_folder(parent, prefix);
  if (!folder) return fail(folder.error());
  UniqueFd file(
      ::open((*folder / "file").c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  // errno is saved here because the unlink and rmdir below can overwrite it before the open
  // failure is reported.
  const int opened = errno;
  // The rmdir runs even after a failed open, so the empty folder is removed either way.
  const bool unnamed = (!file || ::unlink((*folder / "file").c_str()) == 0);
  const bool gone = ::rmdir(folder->c_str()) == 0;
  if (!file)
    return fail("cannot create a file in " + folder->string() + ": " + std::strerror(opened));
  if (!unnamed || !gone) return fail("cannot remove " + folder->string() + ": " + errno_text());
  return file;
}

FolderCleanup::~FolderCleanup() {
  if (folder_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace kx::updates
