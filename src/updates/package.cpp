/*
 * Holds an update package either as an owned byte vector or as a read-only shared mapping of an
 * open file, and hands out one span over whichever is present. map_file keeps the descriptor open
 * beside the mapping, and bytes() uses the mapping whenever a descriptor is held. Moves hand over
 * the mapping pointer and size and zero them in the source, so only one object ever unmaps. reset
 * releases the mapping, the descriptor and the vector's capacity, and runs from the destructor and
 * from move assignment.
 */
#include "updates/package.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace kx::updates {

Package Package::in_memory(std::vector<std::uint8_t> bytes) {
  Package package;
  package.memory_ = std::move(bytes);
  return package;
}

Result<Package> Package::map_file(UniqueFd fd) {
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0)
    return fail(std::string("cannot map the package: ") + std::strerror(errno));
  Package package;
  package.file_ = std::move(fd);
  // An empty file keeps its descriptor but gets no mapping, so bytes() yields an empty span.
  if (st.st_size == 0) return package;  // nothing to map
  void* data = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_SHARED,
                      package.file_.get(), 0);
  if (data == MAP_FAILED)
    return fail(std::string("cannot map the package: ") + std::strerror(errno));
  package.mapped_ = static_cast<const std::uint8_t*>(data);
  package.mapped_size_ = static_cast<std::size_t>(st.st_size);
  return package;
}

Package::Package(Package&& other) noexcept
    : memory_(std::move(other.memory_)),
      file_(std::move(other.file_)),
      mapped_(std::exchange(other.mapped_, nullptr)),
      mapped_size_(std::exchange(other.mapped_size_, 0)) {}

Package& Package::operator=(Package&& other) noexcept {
  if (this != &other) {
    // Releasing first means the mapping this object held is unmapped before the other's is taken
    // over.
    reset();
    memory_ = std::move(other.memory_);
    file_ = std::move(other.file_);
    mapped_ = std::exchange(other.mapped_, nullptr);
    mapped_size_ = std::exchange(other.mapped_size_, 0);
  }
  return *this;
}

std::span<const std::uint8_t> Package::bytes() const {
  if (file_) return {mapped_, mapped_size_};
  return memory_;
}

void Package::drop_resident_pages() const {
  if (mapped_) ::madvise(const_cast<std::uint8_t*>(mapped_), mapped_size_, MADV_DONTNEED);
}

void Package::reset() {
  if (mapped_) ::munmap(const_cast<std::uint8_t*>(mapped_), mapped_size_);
  mapped_ = nullptr;
  mapped_size_ = 0;
  file_.reset();
  std::vector<std::uint8_t>().swap(memory_);
}

}  // namespace kx::updates
