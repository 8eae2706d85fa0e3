#pragma once

// Minisign signatures on libsodium: the public-key and signature file formats,
// and verification of a package against the release key.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace kx::updates {

using KeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

enum class SignatureAlgorithm {
  Legacy,     // "Ed": Ed25519 over the bytes themselves
  Prehashed,  // "ED": Ed25519 over the BLAKE2b-512 digest of the bytes
};

struct MinisignSignature {
  SignatureAlgorithm algorithm = SignatureAlgorithm::Prehashed;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// `base64_file`: base64 of a whole public-key file (untrusted-comment line, key line).
Result<MinisignPublicKey> parse_public_key(std::string_view base64_file);

// `base64_file`: base64 of a whole signature file (four lines).
Result<MinisignSignature> parse_signature(std::string_view base64_file);

// The version binding of a trusted comment: every tab-separated field that
// starts with "version:" must name `offered_version`; without such a field the
// binding holds unless `require_signed_version`.
Result<void> check_version_binding(std::string_view trusted_comment,
                                   std::string_view offered_version, bool require_signed_version);

struct VerifyOptions {
  std::string_view offered_version;
  // Every release is signed with "version:" in its trusted comment. Without
  // this, a package signed without one would pass as whatever version the
  // manifest claims, so whoever controls the manifest could offer any older
  // signed package as "newer".
  bool require_signed_version = true;
};

// Checks, in this order: formats, key id (before any cryptography), the
// signature over the data (or its digest), the global signature over the
// signature and the trusted comment, and the version binding.
Result<void> verify_package(std::span<const std::uint8_t> data, std::string_view signature_base64,
                            std::string_view pubkey_base64, const VerifyOptions& options);

}  // namespace kx::updates
