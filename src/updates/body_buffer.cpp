/*
 * Holds a response body in memory in one of two ways, chosen by create. With an announced length,
 * it uses one vector whose room is reserved up front and filled in place. Without one, it uses a
 * list of anonymously mapped blocks, all full but the last, joined only by take. append checks the
 * limit before storing anything, and take consumes the buffer, unmapping each block right after it
 * is copied.
 */
#include "updates/body_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>
#include <string>
#include <utility>

namespace kx::updates {

std::optional<BodyBuffer::Block> BodyBuffer::Block::map(std::size_t size) {
  void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (data == MAP_FAILED) return std::nullopt;
  return Block(static_cast<std::uint8_t*>(data), size);
}

BodyBuffer::Block::Block(Block&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

BodyBuffer::Block& BodyBuffer::Block::operator=(Block&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void BodyBuffer::Block::release() {
  // A moved-from or already released block has a null pointer and is not unmapped again.
  if (data_) munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

Result<BodyBuffer> BodyBuffer::create(std::uint64_t limit, std::optional<std::uint64_t> announced,
                                      std::size_t block_size) {
  // The block size is raised to at least 1 so that size_ % block_size_ in append can never divide
  // by zero.
  if (!announced) return BodyBuffer(limit, false, std::max<std::size_t>(block_size, 1));
  if (*announced > limit) {
    return fail("the answer announces " + std::to_string(*announced) + " bytes, more than the " +
                std::to_string(limit) + " bytes allowed");
  }
  BodyBuffer buffer(*announced, true, block_size);
  try {
    // Reserved pages cost nothing until the body reaches them.
    buffer.whole_.reserve(static_cast<std::size_t>(*announced));
  } catch (const std::exception&) {
    return fail("not enough memory for an answer of " + std::to_string(*announced) + " bytes");
  }
  return buffer;
}

Result<void> BodyBuffer::append(std::span<const std::uint8_t> bytes) {
  // size_ never exceeds limit_, so the subtraction cannot wrap, and a refused chunk stores
  // nothing: limit 10, size 8, 3 bytes gives 3 > 2, which is refused.
  if (bytes.size() > limit_ - size_) {
    if (announced_) {
      return fail("the answer is longer than its Content-Length of " + std::to_string(limit_) +
                  " bytes");
    }
    return fail("the answer is larger than the " + std::to_string(limit_) + " bytes allowed");
  }
  if (announced_) {
    // Within the reserved room: never reallocates.
    whole_.insert(whole_.end(), bytes.begin(), bytes.end());
    size_ += bytes.size();
    return {};
  }
  try {
    while (!bytes.empty()) {
      // These are the bytes already in the last block; zero means it is full or there is none yet.
      // For example, with 4 MiB blocks and size_ exactly 4 MiB, a fresh block is mapped.
      const std::size_t used = static_cast<std::size_t>(size_ % block_size_);
      if (used == 0) {
        auto block = Block::map(block_size_);
        if (!block) return fail("not enough memory for the answer");
        blocks_.push_back(std::move(*block));
      }
      const std::size_t n = std::min(bytes.size(), block_size_ - used);
      std::copy_n(bytes.data(), n, blocks_.back().data() + used);
      size_ += n;
      bytes = bytes.subspan(n);
    }
  } catch (const std::bad_alloc&) {
    return fail("not enough memory for the answer");
  }
  return {};
}

Result<std::vector<std::uint8_t>> BodyBuffer::take() && {
  if (announced_) return std::move(whole_);
  std::vector<std::uint8_t> whole;
  try {
    whole.reserve(static_cast<std::size_t>(size_));
  } catch (const std::exception&) {
    return fail("not enough memory for an answer of " + std::to_string(size_) + " bytes");
  }
  std::uint64_t left = size_;
  for (auto& block : blocks_) {
    // Only the last block is partial: with size 5 MiB and 4 MiB blocks, left caps the copies at 4
    // MiB and then 1 MiB.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block_size_));
    whole.insert(whole.end(), block.data(), block.data() + n);
    block.release();
    left -= n;
  }
  blocks_.clear();
  size_ = 0;
  return whole;
}

}  // namespace kx::updates
