/*
 * Tests the built-in page files, their content security policy and the check for the built-in
 * origin. Expected values come from independent helpers. read_frontend_file loads the shipped
 * source bytes, and sha256 with base64 rebuild the script hash. parse_policy splits a policy
 * string into directive names and source lists, so whole policies compare as maps. Served bytes
 * are compared with the source files, the icon header is checked field by field, and each URL case
 * goes through url::parse before is_builtin_page and names_builtin_pages.
 */
#include "host/rules/builtin_pages.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "korvexa/build_config.h"
#include "url/url.h"

namespace kx::host {
namespace {

// Reads a file from the source tree's frontend folder as raw bytes. A missing file records a
// failure but still returns an empty string, so the caller's comparison fails as well and the test
// goes on.
std::string read_frontend_file(const std::string& name) {
  std::ifstream in(std::string(KX_SOURCE_DIR) + "/frontend/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A plain FIPS 180-4 SHA-256, kept here so the expected hash never comes from
// the code under test.
std::array<std::uint8_t, 32> sha256(std::string_view data) {
  // These are the per-round constants and the initial state the standard fixes; the round loop
  // indexes k by round number, 0 to 63.
  static constexpr std::uint32_t k[64] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
      0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
      0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
      0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
      0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
      0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
      0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
      0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
      0xc67178f2};
  std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::string msg(data);
  // The bit length is taken from the input before padding. Padding then adds one 0x80 byte, zeros
  // up to 56 modulo 64, and that length as 8 big-endian bytes. For "abc" that is 3 + 1 + 52 + 8 =
  // 64 bytes, one block; for "" it is 1 + 55 + 8 = 64.
  const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
  msg += '\x80';
  while (msg.size() % 64 != 56) msg += '\0';
  for (int i = 7; i >= 0; --i) msg += static_cast<char>((bits >> (i * 8)) & 0xff);
  // This is only called with shift counts from 2 to 25, so the 32 - n shift stays inside the word.
  auto rotr = [](std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
  for (std::size_t block = 0; block < msg.size(); block += 64) {
    std::uint32_t w[64];
    // Loads the block's 16 words big-endian. The uint8_t cast stops a char above 0x7f from
    // sign-extending into the upper bits of the word.
    for (int i = 0; i < 16; ++i) {
      w[i] = 0;
      for (int j = 0; j < 4; ++j) {
        w[i] = (w[i] << 8) | static_cast<std::uint8_t>(msg[block + i * 4 + j]);
      }
    }
    // Expands the 16 loaded words to 64 schedule words, each built from four earlier ones;
    // unsigned addition wraps modulo 2^32 as the algorithm requires.
    for (int i = 16; i < 64; ++i) {
      const auto s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const auto s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    // Each round shifts the eight working words along one place and folds in that round's constant
    // and schedule word. After the block, the working words are added into the running state.
    for (int i = 0; i < 64; ++i) {
      const auto t1 =
          hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
      const auto t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      hh = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
  }
  std::array<std::uint8_t, 32> out{};
  // Writes the eight state words out big-endian: byte i is bits 24 - 8*(i%4) of word i/4, so
  // out[0] is the top byte of h[0] and out[3] its bottom byte.
  for (int i = 0; i < 32; ++i) out[i] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
  return out;
}

// Base64 with padding. 32 bytes are ten full groups of three, giving 40 characters, and a last
// pair giving three characters plus one '=', 44 in all.
std::string base64(const std::array<std::uint8_t, 32>& bytes) {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Packs up to three bytes into 24 bits and emits four 6-bit indices. A missing byte counts as
    // zero, and its output position becomes '='.
    std::uint32_t n = bytes[i] << 16;
    if (i + 1 < bytes.size()) n |= bytes[i + 1] << 8;
    if (i + 2 < bytes.size()) n |= bytes[i + 2];
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
  }
  return out;
}

// Directive name -> its sources, in order; fails the test on a repeated name.
std::map<std::string, std::vector<std::string>> parse_policy(const std::string& policy) {
  std::map<std::string, std::vector<std::string>> directives;
  std::istringstream in(policy);
  std::string directive;
  // Splits on ';' and then on whitespace, so the first word is the name and the rest are its
  // sources. A segment of only whitespace lands under the empty name and makes the map comparison
  // fail.
  while (std::getline(in, directive, ';')) {
    std::istringstream words(directive);
    std::string name, source;
    words >> name;
    std::vector<std::string> sources;
    while (words >> source) sources.push_back(source);
    EXPECT_FALSE(directives.contains(name)) << "repeated directive " << name;
    directives[name] = sources;
  }
  return directives;
}

using Sources = std::vector<std::string>;

// Pins the local helpers to fixed digests of "abc" and the empty string, so a fault in them cannot
// let a wrong script hash pass the tests below.
TEST(BuiltinPagesTest, Sha256HelperMatchesKnownDigest) {
  EXPECT_EQ(base64(sha256("abc")), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
  EXPECT_EQ(base64(sha256("")), "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
}

TEST(BuiltinPagesTest, ServesEachPageFileWithItsTypeAndExactBytes) {
  const struct {
    const char* path;
    const char* name;
    const char* mime;
  } cases[] = {
      {"/index.html", "index.html", "text/html; charset=utf-8"},
      {"/splash.js", "splash.js", "text/javascript"},
      {"/splash.css", "splash.css", "text/css"},
      {"/icon.png", "icon.png", "image/png"},
  };
  // Every listed path must give its own source file byte for byte, with the listed MIME type.
  // SCOPED_TRACE names the path on failure, and the ASSERT ends the test before an empty optional
  // is dereferenced.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto file = builtin_file(c.path);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->mime_type, c.mime);
    EXPECT_EQ(file->bytes, read_frontend_file(c.name));
  }
}

TEST(BuiltinPagesTest, AnswersNothingForOtherPaths) {
  for (const char* path :
       {"", "/", "index.html", "/index.html?offline=1", "/Index.html", "/favicon.ico",
        "//index.html", "/./splash.js", "/frontend/icon.png", "/splash.js/", "/CMakeLists.txt"}) {
    // Only exact paths match. A query, a change of case, a doubled slash, a dot segment, a folder
    // prefix or a trailing slash all give no file.
    EXPECT_FALSE(builtin_file(path).has_value()) << '"' << path << '"';
  }
}

TEST(BuiltinPagesTest, IconIsA256PixelRgbaPng) {
  const auto file = builtin_file("/icon.png");
  ASSERT_TRUE(file.has_value());
  const std::string_view png = file->bytes;
  // More than 33 bytes are required: the 8-byte signature plus the whole first chunk, which is 4
  // bytes of length, 4 of type, 13 of data and 4 of CRC.
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
  // Bytes 8 to 11 hold the first chunk's length, so its type sits at 12 and its width and height
  // at 16 and 20.
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(png[at + i]);
    return v;
  };
  EXPECT_EQ(be32(16), 256u);  // width
  EXPECT_EQ(be32(20), 256u);  // height
  EXPECT_EQ(png[24], 8);      // bits per channel
  EXPECT_EQ(png[25], 6);      // colour type: RGBA
}

TEST(BuiltinPagesTest, HashSourceIsTheDigestOfTheShippedScript) {
  // Recomputes the hash source from the shipped splash.js, so changing the script without changing
  // the host's hash fails here.
  const std::string expected = "'sha256-" + base64(sha256(read_frontend_file("splash.js"))) + "'";
  EXPECT_EQ(splash_script_hash_source(), expected);
}

TEST(BuiltinPagesTest, StartPagePolicyHasEveryDirective) {
  const std::string public_origin(build::kPublicOrigin);
  const auto policy =
      parse_policy(page_security_policy("/index.html", public_origin, public_origin));
  const std::map<std::string, Sources> expected = {
      {"base-uri", {"'none'"}},
      {"connect-src", {"'self'", public_origin}},
      {"default-src", {"'self'"}},
      {"font-src", {"'self'"}},
      {"form-action", {"'none'"}},
      {"img-src", {"'self'", "data:"}},
      {"object-src", {"'none'"}},
      {"script-src", {"'self'", std::string(splash_script_hash_source())}},
      {"style-src", {"'self'"}},
  };
  // Compared as a whole map, so a missing or extra directive, or a changed source order, fails.
  // With both origins equal, connect-src lists the public origin only once.
  EXPECT_EQ(policy, expected);
}

TEST(BuiltinPagesTest, OnlyTheStartPageListsTheScriptHash) {
  for (const char* path : {"/splash.js", "/splash.css", "/icon.png", "/elsewhere"}) {
    const auto policy =
        parse_policy(page_security_policy(path, build::kPublicOrigin, build::kPublicOrigin));
    // Every other path gets the same nine directives, but its script-src holds only 'self'.
    EXPECT_EQ(policy.at("script-src"), Sources{"'self'"}) << path;
    EXPECT_EQ(policy.size(), 9u) << path;
  }
}

// The app origin joins connect-src only when it is a usable origin that differs from the public
// one. Empty text, "null", and values carrying ';', ',', a space or a path are left out rather
// than spliced into the policy.
TEST(BuiltinPagesTest, ConnectSrcAlsoAdmitsTheBaseUrlOrigin) {
  const std::string public_origin(build::kPublicOrigin);
  const struct {
    std::string app_origin;
    Sources connect;
  } cases[] = {
      // A build against a local server must be able to probe it.
      {"http://127.0.0.1:8765", {"'self'", public_origin, "http://127.0.0.1:8765"}},
      {"https://test.korvexa.nl", {"'self'", public_origin, "https://test.korvexa.nl"}},
      {"http://[::1]:8080", {"'self'", public_origin, "http://[::1]:8080"}},
      // The product build: listed once.
      {public_origin, {"'self'", public_origin}},
      // Nothing usable to list.
      {"", {"'self'", public_origin}},
      {"null", {"'self'", public_origin}},
      // A domain may hold ";" and ","; they must not end the directive early.
      {"http://a;script-src", {"'self'", public_origin}},
      {"http://a,b", {"'self'", public_origin}},
      {"http://host 'unsafe-inline'", {"'self'", public_origin}},
      {"http://host/path", {"'self'", public_origin}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.app_origin);
    // Two paths are checked per case because connect-src must not depend on which page is served.
    for (const char* path : {"/index.html", "/splash.css"}) {
      const auto policy = parse_policy(page_security_policy(path, c.app_origin, public_origin));
      EXPECT_EQ(policy.at("connect-src"), c.connect);
      EXPECT_EQ(policy.size(), 9u);
    }
  }
}

// Before these rules had one home, five places answered the question on their
// own: the access policy and the blob rule said no to any port; crash recovery
// and the window's background said yes to any port; navigation let the shell's
// scheme through on any host and the reserved host over http(s) on any port.
// The answer is the host's: it serves the pages on the bare origin alone.
TEST(BuiltinPageAddress, IsTheBuiltinOriginExactly) {
  struct Case {
    const char* url;
    bool is_page;  // is_builtin_page: this platform's built-in pages
    bool named;    // names_builtin_pages: any platform's form of them
  };
  // On the shell's scheme, only the exact host counts, with its case kept and no port or user. The
  // http(s) form also counts for names_builtin_pages, matched case-insensitively on the default
  // port only.
  const Case cases[] = {
      {"korvexa-app://korvexa.localhost/index.html?offline=1&to=%2F", true, true},
      {"korvexa-app://korvexa.localhost/splash.js", true, true},
      // Another origin of the shell's scheme: the host serves nothing there.
      {"korvexa-app://korvexa.localhost:8080/index.html", false, false},
      {"korvexa-app://other.localhost/index.html", false, false},
      {"korvexa-app://user@korvexa.localhost/index.html", false, false},
      {"korvexa-app://KORVEXA.LOCALHOST/index.html", false, false},  // opaque host keeps case
      // The form of platforms that serve the pages over http, default port only.
      {"http://korvexa.localhost/index.html", false, true},
      {"https://KORVEXA.localhost:443/x", false, true},
      {"https://korvexa.localhost:9/x", false, false},  // a local server on the reserved name
      {"http://user:pw@korvexa.localhost/", false, false},
      {"http://sub.korvexa.localhost/", false, false},
      // Not the pages themselves.
      {"blob:korvexa-app://korvexa.localhost/4d2c5e0f", false, false},
      {"https://app.korvexa.nl/index.html", false, false},
      {"about:blank", false, false},
  };
  for (const auto& c : cases) {
    const auto u = url::parse(c.url);
    // Every URL must parse, so a false answer comes from the rule being tested and not from a
    // parse failure.
    ASSERT_TRUE(u) << c.url;
    EXPECT_EQ(is_builtin_page(*u), c.is_page) << c.url;
    EXPECT_EQ(names_builtin_pages(*u), c.named) << c.url;
  }
}

TEST(BuiltinPageAddress, StartPageAddressCarriesItsQuery) {
  // With no query, no '?' is added. A given query is appended after '?' unchanged, and the result
  // still counts as a built-in page.
  EXPECT_EQ(start_page_address(), "korvexa-app://korvexa.localhost/index.html");
  EXPECT_EQ(start_page_address("ended=1&to=%2Fa"),
            "korvexa-app://korvexa.localhost/index.html?ended=1&to=%2Fa");
  EXPECT_TRUE(is_builtin_page(*url::parse(start_page_address("offline=1"))));
}

}  // namespace
}  // namespace kx::host
