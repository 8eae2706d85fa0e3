#pragma once

// A downloaded update package: the bytes of a file mapped read-only, so a
// package of hundreds of megabytes is verified and installed without a copy in
// the process's memory. Tests and small callers may hold one in memory.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/result.h"
#include "common/unique_fd.h"

namespace kx::updates {

class Package {
 public:
  Package() = default;
  static Package in_memory(std::vector<std::uint8_t> bytes);
  // Maps the whole of the open file `fd`, as it is now, read-only.
  static Result<Package> map_file(UniqueFd fd);

  Package(Package&& other) noexcept;
  Package& operator=(Package&& other) noexcept;
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;
  ~Package() { reset(); }

  std::span<const std::uint8_t> bytes() const;

  // Gives the mapped pages back once they were read through: the file stays,
  // and the next read fetches them again from it. Reading a large package
  // otherwise leaves all of it counted as the process's memory.
  void drop_resident_pages() const;

 private:
  void reset();

  std::vector<std::uint8_t> memory_;
  UniqueFd file_;
  const std::uint8_t* mapped_ = nullptr;
  std::size_t mapped_size_ = 0;
};

}  // namespace kx::updates
