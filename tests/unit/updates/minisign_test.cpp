/*
 * Checks minisign verification. A fixture key pair signs a package with the legacy or prehashed
 * algorithm and an optional trusted comment. verify_package then checks the signature text and a
 * base64 public key against the package bytes, plus a version binding given as the offered version
 * and whether a signed version field is required. Changing the package, the trusted comment, the
 * key bytes or the file layout must each fail, some with specific error text.
 * check_version_binding and the parsing of the committed release key are also tested on their own.
 */
#include "updates/minisign.h"

#include <gtest/gtest.h>

#include "updates/fixtures/minisign_tool.h"

namespace kx::updates {
namespace {

using testing::base64_decode;
using testing::base64_encode;
using testing::bytes_of;
using testing::MinisignKey;
using testing::signature_from_lines;
using testing::signature_lines;

// Gives each test the two keys key_ and other_key_ from TwoKeysTest, plus a package text that
// contains zero bytes.
class MinisignTest : public testing::TwoKeysTest {
 protected:
  static constexpr char kPackage[] = "MZ pretend installer \x00\x01\x02 bytes";
  // sizeof counts the terminating NUL, so subtracting one keeps the embedded \x00 and the bytes
  // after it; building from the pointer alone would stop at the first zero.
  const std::string package_ = std::string(kPackage, sizeof kPackage - 1);
};

TEST_F(MinisignTest, AcceptsBothAlgorithmsWithAndWithoutVersionField) {
  struct Case {
    testing::SignOptions options;
    SignatureAlgorithm algorithm;
  };
  // Covers all four mixes of algorithm and trusted comment. The versioned comments say 0.2.0 and
  // v0.2.0, and both match the offered 0.2.0.
  const Case cases[] = {
      {{.legacy = false, .trusted_comment = std::nullopt}, SignatureAlgorithm::Prehashed},
      {{.legacy = true, .trusted_comment = std::nullopt}, SignatureAlgorithm::Legacy},
      {{.legacy = false, .trusted_comment = "timestamp:1\tfile:k.exe\tversion:0.2.0"},
       SignatureAlgorithm::Prehashed},
      {{.legacy = true, .trusted_comment = "version:v0.2.0"}, SignatureAlgorithm::Legacy},
  };
  for (const auto& c : cases) {
    std::string sig = key_->sign(package_, c.options);
    auto parsed = parse_signature(sig);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->algorithm, c.algorithm);
    // The binding here is offered version 0.2.0 with require false, so the unversioned comments
    // pass as well.
    auto ok = verify_package(bytes_of(package_), sig, key_->pubkey_base64(), {"0.2.0", false});
    EXPECT_TRUE(ok) << ok.error();
  }
}

TEST_F(MinisignTest, RejectsTamperedPackage) {
  for (bool legacy : {false, true}) {
    std::string sig = key_->sign(package_, {legacy, std::nullopt});
    auto tampered = bytes_of(package_);
    // Flipping the lowest bit of the last byte must be enough to break the signature under both
    // algorithms.
    tampered.back() ^= 1;
    auto r = verify_package(tampered, sig, key_->pubkey_base64(), {"0.2.0", false});
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("signature is invalid"), std::string::npos) << r.error();
  }
}

TEST_F(MinisignTest, RejectsTamperedTrustedComment) {
  auto lines = signature_lines(key_->sign(package_, {false, "version:0.2.0"}));
  ASSERT_EQ(lines.size(), 4u);
  lines[2] = "trusted comment: version:0.3.0";
  // The offered 0.3.0 matches the forged comment, so only the check of the comment's signature can
  // reject it.
  auto r = verify_package(bytes_of(package_), signature_from_lines(lines), key_->pubkey_base64(),
                          {"0.3.0", false});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("trusted comment's signature"), std::string::npos) << r.error();
}

TEST_F(MinisignTest, RejectsOtherKeyBeforeAnyCryptography) {
  std::string sig = other_key_->sign(package_);
  // The key ids differ, so verification stops with this exact message at the id comparison.
  auto r = verify_package(bytes_of(package_), sig, key_->pubkey_base64(), {"0.2.0", false});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "the package was signed with another key");

  // Same key id but another key's bytes: a cryptographic failure, not an id one.
  auto other = *parse_public_key(other_key_->pubkey_base64());
  // Takes the 56 base64 characters after the first newline of key_'s public key file, which is its
  // raw key line. Its first 10 bytes (the algorithm marker and the 8-byte key id) are kept, and
  // other_key_'s 32 key bytes are appended.
  auto own_raw =
      base64_decode(testing::read_file(key_->pub_path())
                        .substr(testing::read_file(key_->pub_path()).find('\n') + 1, 56));
  std::string forged_line(own_raw.substr(0, 10));
  forged_line.append(reinterpret_cast<const char*>(other.key.data()), 32);
  // verify_package takes the public key as base64 of the whole two-line file, so the forged file
  // is encoded once more.
  std::string forged_file = "untrusted comment: forged\n" + base64_encode(forged_line) + "\n";
  r = verify_package(bytes_of(package_), key_->sign(package_), base64_encode(forged_file),
                     {"0.2.0", false});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("signature is invalid"), std::string::npos) << r.error();
}

TEST_F(MinisignTest, VersionBindingAgainstSignedComment) {
  // The signed comment carries version 0.2.0: offering 0.3.0 fails, while offering 0.2.0 passes
  // even with a version field required.
  std::string sig = key_->sign(package_, {false, "file:x\tversion:0.2.0"});
  EXPECT_FALSE(verify_package(bytes_of(package_), sig, key_->pubkey_base64(), {"0.3.0", false}));
  EXPECT_TRUE(verify_package(bytes_of(package_), sig, key_->pubkey_base64(), {"0.2.0", true}));

  // A comment without a version field passes only when the binding does not require one.
  std::string unversioned = key_->sign(package_);
  EXPECT_TRUE(
      verify_package(bytes_of(package_), unversioned, key_->pubkey_base64(), {"0.2.0", false}));
  EXPECT_FALSE(
      verify_package(bytes_of(package_), unversioned, key_->pubkey_base64(), {"0.2.0", true}));
}

TEST(MinisignVersionBinding, FieldRules) {
  struct Case {
    const char* comment;
    const char* offered;
    bool require;
    bool ok;
  };
  // Fields split on tabs and only those starting with "version:" count. A comment without one
  // passes unless required, and the value after the colon is compared as written, space included.
  const Case cases[] = {
      {"timestamp:1\tfile:a", "1.0.0", false, true},
      {"timestamp:1\tfile:a", "1.0.0", true, false},
      {"version:1.0.0", "1.0.0", true, true},
      {"version:vv1.0.0", "1.0.0", false, true},
      {"version:1.0.0+2", "1.0.0+1", false, false},  // build metadata counts
      {"version:1.0.0", "1.0.1", false, false},
      {"a\tversion:1.0.0\tversion:1.0.1", "1.0.0", false, false},  // every field must match
      {"version:nightly", "nightly", false, true},  // not semver: plain text equality
      {"version:nightly", "1.0.0", false, false},
      {"file:version:1.0.0.exe", "2.0.0", true, false},  // only fields that start with it
      {"version: 1.0.0", "1.0.0", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_version_binding(c.comment, c.offered, c.require).ok(), c.ok)
        << c.comment << " / " << c.offered;
  }
}

// Each case breaks one aspect of an otherwise valid signature or key. The final assertion proves
// the untouched pair verifies, so every failure comes from its edit.
TEST_F(MinisignTest, RejectsMalformedFiles) {
  const std::string good_sig = key_->sign(package_);
  const std::string good_key = key_->pubkey_base64();
  auto lines = signature_lines(good_sig);
  auto key_lines = signature_lines(good_key);

  // Takes the lines by value, so each case edits its own copy.
  auto with_line = [](std::vector<std::string> l, size_t i, std::string text) {
    l[i] = std::move(text);
    return signature_from_lines(l);
  };
  // Rewrites the first two decoded bytes, the algorithm marker, and re-encodes them, so the line
  // stays valid base64 of the right length and only the algorithm is wrong.
  auto with_algorithm = [&](std::vector<std::string> l, size_t i, const char* alg) {
    std::string raw = base64_decode(l[i]);
    raw[0] = alg[0];
    raw[1] = alg[1];
    l[i] = base64_encode(raw);
    return signature_from_lines(l);
  };

  struct Case {
    std::string what, sig, key;
  };
  // The signature line is cut to 96 characters and the global signature to 84, one trailing
  // newline counts as whitespace, and the key cases drop the comment line or use three characters
  // that are not valid base64.
  const Case cases[] = {
      {"signature not base64", "!!!", good_key},
      {"signature with whitespace", good_sig + "\n", good_key},
      {"unknown signature algorithm", with_algorithm(lines, 1, "Ex"), good_key},
      {"no untrusted comment", with_line(lines, 0, "comment: x"), good_key},
      {"short signature line", with_line(lines, 1, lines[1].substr(0, 96)), good_key},
      {"no trusted comment prefix", with_line(lines, 2, "comment: timestamp:1"), good_key},
      {"short global signature", with_line(lines, 3, lines[3].substr(0, 84)), good_key},
      {"extra line", signature_from_lines({lines[0], lines[1], lines[2], lines[3], "x"}), good_key},
      {"three lines", signature_from_lines({lines[0], lines[1], lines[2]}), good_key},
      {"unknown key algorithm", good_sig, with_algorithm(key_lines, 1, "ED")},
      {"key without comment", good_sig, signature_from_lines({key_lines[1]})},
      {"key not base64", good_sig, "RWQ"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(verify_package(bytes_of(package_), c.sig, c.key, {"0.2.0", false})) << c.what;
  }
  EXPECT_TRUE(verify_package(bytes_of(package_), good_sig, good_key, {"0.2.0", false}));
}

TEST(MinisignPublicKey, ReadsTheProductKey) {
  // The committed release key: 152 base64 characters of a two-line file.
  const std::string product =
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNDZEOTgzRTQ4QjI2ODFBMgpSV1NpZ1NhTDVJUFpS"
      "a094ZGlvMDRGcE8rU0dRQWpWa1RQbzZnYWhvV2c0dVg2SlI2UHNGMVY4WQo=";
  // Asserts the size so that a literal split over two pieces cannot lose characters unnoticed.
  ASSERT_EQ(product.size(), 152u);
  auto key = parse_public_key(product);
  ASSERT_TRUE(key) << key.error();
  // minisign prints key ids as little-endian hex: 46D983E48B2681A2.
  const KeyId expected = {0xA2, 0x81, 0x26, 0x8B, 0xE4, 0x83, 0xD9, 0x46};
  EXPECT_EQ(key->key_id, expected);
}

}  // namespace
}  // namespace kx::updates
