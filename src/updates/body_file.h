#pragma once

// A response body written to a file while it arrives, under the same bounds as
// a body held in memory (body_buffer.h): the process's memory stays the same
// whatever the server sends.

#include <cstdint>
#include <optional>
#include <span>

#include "common/result.h"

namespace kx::updates {

class BodyFile {
 public:
  // `fd`: an open file, written from its current offset; not owned. `limit`
  // and `announced` as for BodyBuffer::create. An announced length is also
  // refused when the file system has no room for it.
  static Result<BodyFile> create(int fd, std::uint64_t limit,
                                 std::optional<std::uint64_t> announced);

  // Fails when `bytes` would take the body past its limit or its announced
  // length, or when the file system refuses them.
  Result<void> append(std::span<const std::uint8_t> bytes);

  std::uint64_t size() const { return size_; }

 private:
  BodyFile(int fd, std::uint64_t limit, bool announced)
      : fd_(fd), limit_(limit), announced_(announced) {}

  int fd_;
  std::uint64_t limit_;
  bool announced_;
  std::uint64_t size_ = 0;
};

}  // namespace kx::updates
