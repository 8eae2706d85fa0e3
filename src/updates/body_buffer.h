#pragma once

// A response body held in memory while it arrives: bounded, and never held
// twice. A growing std::vector would copy itself on every doubling, so a
// 300 MB body briefly cost 600 MB.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/result.h"

namespace kx::updates {

class BodyBuffer {
 public:
  static constexpr std::size_t kBlockSize = std::size_t{4} << 20;

  // `limit`: the most bytes the body may have. `announced`: its Content-Length,
  // when the server gave one; the body is then held to that length and its
  // room is reserved at once (a length above `limit` is refused here).
  // Without it the body grows in blocks of `block_size`.
  static Result<BodyBuffer> create(std::uint64_t limit, std::optional<std::uint64_t> announced,
                                   std::size_t block_size = kBlockSize);

  BodyBuffer(BodyBuffer&&) noexcept = default;
  BodyBuffer& operator=(BodyBuffer&&) noexcept = default;
  ~BodyBuffer() = default;

  // Fails when `bytes` would take the body past its limit or its announced
  // length, or when memory runs out.
  Result<void> append(std::span<const std::uint8_t> bytes);

  std::uint64_t size() const { return size_; }

  // The whole body in one buffer. Blocks are copied into it one by one and
  // each is given back to the system as soon as it is copied, so the peak
  // stays at the body's size plus one block.
  Result<std::vector<std::uint8_t>> take() &&;

 private:
  // Pages obtained from the system directly, so that releasing a block
  // lowers the resident size at once instead of staying in the allocator's
  // free lists.
  class Block {
   public:
    static std::optional<Block> map(std::size_t size);
    Block(Block&& other) noexcept;
    Block& operator=(Block&& other) noexcept;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block() { release(); }
    std::uint8_t* data() const { return data_; }
    void release();

   private:
    Block(std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
  };

  BodyBuffer(std::uint64_t limit, bool announced, std::size_t block_size)
      : limit_(limit), announced_(announced), block_size_(block_size) {}

  std::uint64_t limit_;
  bool announced_;
  std::size_t block_size_;
  std::uint64_t size_ = 0;
  std::vector<std::uint8_t> whole_;  // with an announced length
  std::vector<Block> blocks_;        // without one; all full but the last
};

}  // namespace kx::updates
