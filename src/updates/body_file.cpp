/*
 * Writes a response body straight to a caller's open file with the same limit and Content-Length
 * checks as the memory buffer. create adds a free-space check on an announced length, and append
 * keeps calling write until every byte is stored.
 */
#include "updates/body_file.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace kx::updates {

Result<BodyFile> BodyFile::create(int fd, std::uint64_t limit,
                                  std::optional<std::uint64_t> announced) {
  if (!announced) return BodyFile(fd, limit, false);
  if (*announced > limit) {
    return fail("the answer announces " + std::to_string(*announced) + " bytes, more than the " +
                std::to_string(limit) + " bytes allowed");
  }
  struct statvfs fs {};
  // If the file system cannot be queried, the space check is skipped and creation goes ahead.
  if (::fstatvfs(fd, &fs) == 0) {
    // This is the space open to unprivileged writers: the available blocks times the fragment
    // size.
    const std::uint64_t free_bytes = std::uint64_t{fs.f_bavail} * fs.f_frsize;
    if (*announced > free_bytes) {
      return fail("not enough free space for an answer of " + std::to_string(*announced) +
                  " bytes: " + std::to_string(free_bytes) + " are free");
    }
  }
  // The announced length becomes the limit, so append refuses any byte past it.
  return BodyFile(fd, *announced, true);
}

Result<void> BodyFile::append(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > limit_ - size_) {
    if (announced_) {
      return fail("the answer is longer than its Content-Length of " + std::to_string(limit_) +
                  " bytes");
    }
    return fail("the answer is larger than the " + std::to_string(limit_) + " bytes allowed");
  }
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      // An interrupted write is retried; a short write advances the span and loops for the rest.
      if (errno == EINTR) continue;
      return fail(std::string("cannot store the answer: ") + std::strerror(errno));
    }
    size_ += static_cast<std::uint64_t>(n);
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace kx::updates
