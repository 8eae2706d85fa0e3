/*
 * Parses minisign public-key and signature files, each handed over as one base64 text, and
 * verifies a package with libsodium's Ed25519. verify_package parses both files and requires their
 * key ids to match. It then checks the package signature, made over the data itself or, for the
 * prehashed form, over its BLAKE2b digest. Next it checks the global signature over the signature
 * and trusted comment. Only after both succeed does it compare the version named in the trusted
 * comment with the offered one.
 */
#include "updates/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "updates/semver.h"

namespace kx::updates {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// Strict standard base64 with padding; no whitespace.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  // Every 4 base64 characters give at most 3 bytes, plus room to spare: 56 characters get a
  // 45-byte buffer, later shrunk to the decoded length.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  size_t length = 0;
  // With no characters to ignore, any whitespace, missing padding or other variant's alphabet
  // makes the decode fail.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// A decoded file's lines; a final line feed ends the last line, and a carriage
// return before a line feed is dropped.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // "a\r\nb\n" gives "a" and "b", and the final line feed adds no empty line. "a\n\nb" still
    // keeps its empty middle line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

Result<std::string> decode_file(std::string_view base64_file, const char* what) {
  auto bytes = decode_base64(base64_file);
  if (!bytes) return fail(std::string(what) + " is not valid base64");
  return std::string(bytes->begin(), bytes->end());
}

template <size_t N>
Result<std::array<std::uint8_t, N>> decode_exact(std::string_view line, const char* what) {
  auto bytes = decode_base64(line);
  // A wrong length fails just like bad base64.
  if (!bytes || bytes->size() != N) {
    return fail(std::string(what) + " is not base64 of " + std::to_string(N) + " bytes");
  }
  std::array<std::uint8_t, N> out;
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

bool sodium_ready() {
  // sodium_init returns 0 when it first initialises, 1 when already done and -1 on failure, so
  // repeated calls pass.
  return sodium_init() >= 0;
}

}  // namespace

Result<MinisignPublicKey> parse_public_key(std::string_view base64_file) {
  auto file = decode_file(base64_file, "the public key");
  if (!file) return fail(file.error());
  auto lines = split_lines(*file);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) {
    return fail("the public key is not a minisign public-key file");
  }
  // 42 bytes: a 2-byte algorithm tag, an 8-byte key id and a 32-byte Ed25519 key.
  auto raw = decode_exact<42>(lines[1], "the public-key line");
  if (!raw) return fail(raw.error());
  if ((*raw)[0] != 'E' || (*raw)[1] != 'd') return fail("the public key's algorithm is not Ed");
  MinisignPublicKey key;
  std::copy_n(raw->begin() + 2, 8, key.key_id.begin());
  std::copy_n(raw->begin() + 10, 32, key.key.begin());
  return key;
}

Result<MinisignSignature> parse_signature(std::string_view base64_file) {
  auto file = decode_file(base64_file, "the signature");
  if (!file) return fail(file.error());
  auto lines = split_lines(*file);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix)) {
    return fail("the signature is not a minisign signature file");
  }
  MinisignSignature sig;
  // 74 bytes: a 2-byte algorithm tag, an 8-byte key id and a 64-byte signature.
  auto raw = decode_exact<74>(lines[1], "the signature line");
  if (!raw) return fail(raw.error());
  // "Ed" signs the data itself; "ED" signs its BLAKE2b digest.
  if ((*raw)[0] == 'E' && (*raw)[1] == 'd') {
    sig.algorithm = SignatureAlgorithm::Legacy;
  } else if ((*raw)[0] == 'E' && (*raw)[1] == 'D') {
    sig.algorithm = SignatureAlgorithm::Prehashed;
  } else {
    return fail("the signature's algorithm is unknown");
  }
  std::copy_n(raw->begin() + 2, 8, sig.key_id.begin());
  std::copy_n(raw->begin() + 10, 64, sig.signature.begin());

  if (!lines[2].starts_with(kTrustedPrefix)) {
    return fail("the signature's third line is not a trusted comment");
  }
  // Only the text after the prefix is kept, and it is exactly what the global signature covers.
  sig.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));

  auto global = decode_exact<64>(lines[3], "the global signature");
  if (!global) return fail(global.error());
  sig.global_signature = *global;
  return sig;
}

Result<void> check_version_binding(std::string_view comment, std::string_view offered_version,
                                   bool require_signed_version) {
  bool found = false;
  while (true) {
    // The comment is split on tabs, and every field starting with "version:" must match. With
    // "timestamp:1\tversion:v1.2.3" and offered "1.2.3", the field gives "v1.2.3", which is
    // stripped to "1.2.3" and so is equal.
    auto tab = comment.find('\t');
    std::string_view field = comment.substr(0, tab);
    if (field.starts_with("version:")) {
      found = true;
      std::string_view signed_version = strip_leading_v(field.substr(8));
      auto a = parse_semver(signed_version);
      auto b = parse_semver(offered_version);
      // Semantic equality is used when both parse; otherwise the stripped signed text must equal
      // the offered text exactly.
      bool same = (a && b) ? *a == *b : signed_version == offered_version;
      if (!same) {
        return fail("the signature is for version " + std::string(signed_version) + ", not " +
                    std::string(offered_version));
      }
    }
    if (tab == std::string_view::npos) break;
    comment.remove_prefix(tab + 1);
  }
  // A comment without a version passes unless the caller requires one.
  if (!found && require_signed_version) return fail("the signature names no version");
  return {};
}

Result<void> verify_package(std::span<const std::uint8_t> data, std::string_view signature_base64,
                            std::string_view pubkey_base64, const VerifyOptions& options) {
  auto key = parse_public_key(pubkey_base64);
  if (!key) return fail(key.error());
  auto sig = parse_signature(signature_base64);
  if (!sig) return fail(sig.error());
  // A different key id is refused before any cryptography, with an error saying so.
  if (sig->key_id != key->key_id) return fail("the package was signed with another key");
  if (!sodium_ready()) return fail("libsodium could not be initialised");

  int verified;
  if (sig->algorithm == SignatureAlgorithm::Prehashed) {
    // One pass over the caller's buffer; the digest is all that is signed.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest;
    static_assert(crypto_generichash_BYTES_MAX == 64);
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(sig->signature.data(), digest.data(), digest.size(),
                                           key->key.data());
  } else {
    verified = crypto_sign_verify_detached(sig->signature.data(), data.data(), data.size(),
                                           key->key.data());
  }
  if (verified != 0) return fail("the package signature is invalid");

  // The global message is the 64 signature bytes followed by the trusted comment, so neither can
  // be altered without the key.
  std::vector<std::uint8_t> global_message(sig->signature.begin(), sig->signature.end());
  global_message.insert(global_message.end(), sig->trusted_comment.begin(),
                        sig->trusted_comment.end());
  if (crypto_sign_verify_detached(sig->global_signature.data(), global_message.data(),
                                  global_message.size(), key->key.data()) != 0) {
    return fail("the trusted comment's signature is invalid");
  }

  // The version is read only after the global signature has verified the comment that names it.
  return check_version_binding(sig->trusted_comment, options.offered_version,
                               options.require_signed_version);
}

}  // namespace kx::updates
