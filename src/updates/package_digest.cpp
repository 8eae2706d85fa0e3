#include "updates/package_digest.h"

#include <sodium.h>

#include <array>

namespace kx::updates {

// Hashes the whole span with libsodium's SHA-256 and writes each byte as two hex digits, high
// nibble first: 32 bytes give 64 characters, and 0xA5 becomes "a5".
std::string package_digest(std::span<const std::uint8_t> package) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), package.data(), package.size());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest.size() * 2);
  for (unsigned char byte : digest) {
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 0x0f]);
  }
  return text;
}

}  // namespace kx::updates
