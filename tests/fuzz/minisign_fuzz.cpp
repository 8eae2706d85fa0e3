// Minisign verification of a downloaded package, in two modes chosen by the
// first byte of the input:
//
//   'r' signature-base64 LF public-key-base64 LF data
//       Hostile signature and key files (an empty key line: the release key
//       this build trusts): whatever the outcome, a second verification of
//       the same bytes gives the same one.
//   's' flags version LF trusted-comment LF data
//       A signature made here with a fixed key over the data and comment
//       (flags bit 0: the legacy "Ed" form, bit 1: a signed version is
//       required): it verifies exactly when the version binding holds, again on
//       a second try, and never once a byte of the data is changed.

#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/build_identity.h"
#include "fuzz_check.h"
#include "updates/minisign.h"

namespace {

using kx::updates::verify_package;
using kx::updates::VerifyOptions;
using Bytes = std::span<const std::uint8_t>;

std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

std::string_view take_line(std::string_view& rest) {
  const auto nl = rest.find('\n');
  const std::string_view line = rest.substr(0, nl);
  rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
  return line;
}

Bytes bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool same_outcome(const kx::Result<void>& a, const kx::Result<void>& b) {
  return a.ok() == b.ok() && a.error() == b.error();
}

struct SigningKey {
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};
  std::string key_id = "kxfuzz01";
  std::string pubkey_base64;

  SigningKey() {
    KX_FUZZ_CHECK(sodium_init() >= 0);
    std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
    seed.fill(0x4b);
    crypto_sign_seed_keypair(pk.data(), sk.data(), seed.data());
    const std::string raw = "Ed" + key_id + std::string(pk.begin(), pk.end());
    pubkey_base64 = base64("untrusted comment: minisign public key\n" + base64(raw) + "\n");
  }

  std::string sign(std::string_view message) const {
    std::string sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         sk.data());
    return sig;
  }

  // The whole signature file, base64 as the manifest carries it.
  std::string signature_file(std::string_view data, std::string_view comment, bool legacy) const {
    std::string signature;
    if (legacy) {
      signature = sign(data);
    } else {
      std::string digest(crypto_generichash_BYTES_MAX, '\0');
      crypto_generichash(reinterpret_cast<unsigned char*>(digest.data()), digest.size(),
                         reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr,
                         0);
      signature = sign(digest);
    }
    const std::string global = sign(signature + std::string(comment));
    const std::string file =
        "untrusted comment: signature\n" + base64((legacy ? "Ed" : "ED") + key_id + signature) +
        "\n" + "trusted comment: " + std::string(comment) + "\n" + base64(global) + "\n";
    return base64(file);
  }
};

void hostile_files(std::string_view rest) {
  const std::string_view signature = take_line(rest);
  std::string_view pubkey = take_line(rest);
  if (pubkey.empty()) pubkey = kx::build::update_pubkey();
  static_cast<void>(kx::updates::parse_signature(signature));
  static_cast<void>(kx::updates::parse_public_key(pubkey));
  const VerifyOptions options{.offered_version = "0.2.0", .require_signed_version = false};
  const auto first = verify_package(bytes_of(rest), signature, pubkey, options);
  const auto second = verify_package(bytes_of(rest), signature, pubkey, options);
  KX_FUZZ_CHECK(same_outcome(first, second));
}

void signed_here(std::string_view rest) {
  static const SigningKey key;
  if (rest.empty()) return;
  const unsigned flags = static_cast<unsigned char>(rest.front());
  rest.remove_prefix(1);
  const std::string_view version = take_line(rest);
  std::string_view comment = take_line(rest);
  // A signature file's lines lose a final carriage return; signers cannot make one.
  while (comment.ends_with('\r')) comment.remove_suffix(1);
  const std::string_view data = rest;
  const bool legacy = flags & 1;
  const VerifyOptions options{.offered_version = version,
                              .require_signed_version = (flags & 2) != 0};

  const std::string signature = key.signature_file(data, comment, legacy);
  const bool binds =
      kx::updates::check_version_binding(comment, version, options.require_signed_version).ok();
  const auto first = verify_package(bytes_of(data), signature, key.pubkey_base64, options);
  KX_FUZZ_CHECK(first.ok() == binds);
  const auto second = verify_package(bytes_of(data), signature, key.pubkey_base64, options);
  KX_FUZZ_CHECK(same_outcome(first, second));

  std::string changed(data);
  if (changed.empty()) {
    changed.push_back('\0');
  } else {
    changed[flags % changed.size()] ^= 0x01;
  }
  KX_FUZZ_CHECK(!verify_package(bytes_of(changed), signature, key.pubkey_base64, options).ok());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty()) return 0;
  const char mode = input.front();
  input.remove_prefix(1);
  if (mode == 'r') hostile_files(input);
  if (mode == 's') signed_here(input);
  return 0;
}
