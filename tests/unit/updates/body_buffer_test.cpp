/*
 * Tests BodyBuffer, which gathers appended byte pieces up to a byte limit, checks them against an
 * optional announced length, and hands the whole body back through take() on an rvalue. create
 * refuses an announced length above the limit before any byte arrives.
 */
#include "updates/body_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace kx::updates {
namespace {

// Views the string's characters as bytes without copying, so the span lives only as long as text.
std::span<const std::uint8_t> bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string text(const std::vector<std::uint8_t>& v) {
  return std::string(v.begin(), v.end());
}

// Pieces that start, end and straddle blocks of four bytes come out whole and
// in order, however the body was framed.
TEST(BodyBuffer, PiecesAcrossBlockBoundariesComeOutWhole) {
  // Lengths 3+1+0+5+8+1 make 18; with blocks of four, "efghi" covers offsets 4 to 8 and "jklmnopq"
  // covers 9 to 16, crossing two boundaries.
  const std::string pieces[] = {"abc", "d", "", "efghi", "jklmnopq", "r"};
  // Runs once with no announced length and once announcing exactly the 18 bytes given.
  for (std::optional<std::uint64_t> announced : {std::optional<std::uint64_t>{}, {18}}) {
    auto buffer = BodyBuffer::create(100, announced, 4);
    ASSERT_TRUE(buffer) << buffer.error();
    for (const auto& piece : pieces) ASSERT_TRUE(buffer->append(bytes(piece)));
    EXPECT_EQ(buffer->size(), 18u);
    auto whole = std::move(*buffer).take();
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(text(*whole), "abcdefghijklmnopqr");
  }
  auto empty = BodyBuffer::create(100, std::nullopt, 4);
  ASSERT_TRUE(empty);
  EXPECT_EQ(std::move(*empty).take()->size(), 0u);
}

TEST(BodyBuffer, LimitsAndAnnouncedLengths) {
  auto refused = BodyBuffer::create(10, 11, 4);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the answer announces 11 bytes, more than the 10 bytes allowed");

  struct Case {
    std::optional<std::uint64_t> announced;
    std::string fits;
    std::string error;  // of one byte more
  };
  // Each case fills the buffer to its smaller bound, so one more byte breaks it; when a length is
  // announced, its error wins even at the limit of 10.
  const Case cases[] = {
      {std::nullopt, "0123456789", "the answer is larger than the 10 bytes allowed"},
      {10, "0123456789", "the answer is longer than its Content-Length of 10 bytes"},
      {3, "012", "the answer is longer than its Content-Length of 3 bytes"},
      {0, "", "the answer is longer than its Content-Length of 0 bytes"},
  };
  for (const auto& c : cases) {
    auto buffer = BodyBuffer::create(10, c.announced, 4);
    ASSERT_TRUE(buffer) << buffer.error();
    ASSERT_TRUE(buffer->append(bytes(c.fits))) << c.fits;
    auto more = buffer->append(bytes("x"));
    ASSERT_FALSE(more) << c.fits;
    EXPECT_EQ(more.error(), c.error);
    // A refused append keeps the bytes already held.
    EXPECT_EQ(text(*std::move(*buffer).take()), c.fits);
  }
}

}  // namespace
}  // namespace kx::updates
