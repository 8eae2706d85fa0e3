// The parts of the URL API that the WPT data does not reach: origins compared
// with each other, the percent-encode sets, form encoding, host parsing on its
// own and input that is not valid UTF-8.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "url/url.h"

namespace {

using kx::url::EncodeSet;

// Parses text as an absolute URL and returns its origin. A parse failure is recorded as a
// non-fatal failure and gives a default-constructed Origin, so the calling test still goes on to
// check its own expectations.
kx::url::Origin origin(std::string_view text) {
  auto url = kx::url::parse(text);
  EXPECT_TRUE(url.ok()) << text;
  return url ? kx::url::origin_of(*url) : kx::url::Origin{};
}

TEST(UrlOrigin, SameOriginComparesSchemeHostAndEffectivePort) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"https://a.nl/x", "https://a.nl:443/y?z", true},  // default port written out
      {"HTTPS://A.NL", "https://a.nl", true},            // scheme and host normalised
      {"https://user:pw@a.nl", "https://a.nl", true},    // credentials are not part of it
      {"https://a.nl", "https://a.nl:8443", false},
      {"http://a.nl:443", "https://a.nl", false},
      {"http://a.nl", "https://a.nl", false},
      {"https://a.nl", "https://b.a.nl", false},
      {"ws://a.nl:80", "http://a.nl", false},
      {"http://127.1", "http://127.0.0.1:80", true},
      {"blob:https://a.nl:443/0b7e", "https://a.nl", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(origin(c.a).same_origin(origin(c.b)), c.same) << c.a << " vs " << c.b;
    EXPECT_EQ(origin(c.b).same_origin(origin(c.a)), c.same) << c.b << " vs " << c.a;
  }
}

// Each input has an opaque origin: a data or file URL, a blob wrapping a non-http(s) URL or
// unparsable text, or an unknown scheme. An opaque origin serialises as "null" and is not
// same-origin even with itself.
TEST(UrlOrigin, OpaqueOriginsAreNeverSameOrigin) {
  for (const char* text : {"data:text/plain,x", "file:///etc/hosts", "blob:file:///x",
                           "blob:ftp://a.nl/x", "blob:nonsense", "korvexa://dashboard"}) {
    const auto o = origin(text);
    EXPECT_TRUE(o.is_opaque()) << text;
    EXPECT_EQ(o.serialize(), "null") << text;
    EXPECT_FALSE(o.same_origin(o)) << text;
    EXPECT_FALSE(o.same_origin(origin("https://a.nl"))) << text;
  }
}

TEST(UrlOrigin, SerialisesWithoutDefaultPortPathOrSlash) {
  // The host is lowercased and the default port 443 is dropped, while 8443 below is kept. The IPv6
  // "0:0::1" is compressed to "[::1]".
  EXPECT_EQ(origin("https://Example.COM:443/app/").serialize(), "https://example.com");
  EXPECT_EQ(origin("https://example.com:8443/app/").serialize(), "https://example.com:8443");
  EXPECT_EQ(origin("http://[0:0::1]:8080").serialize(), "http://[::1]:8080");
  // tuple() exposes the scheme/host/port of a non-opaque origin. ftp's 2121 is kept because it is
  // not ftp's default of 21.
  const auto o = origin("ftp://h:2121/");
  ASSERT_NE(o.tuple(), nullptr);
  EXPECT_EQ(o.tuple()->port, 2121);
}

// One percent-encoding case: the input bytes, the set, whether a space becomes "+", and the
// expected output.
struct EncodeCase {
  std::string input;
  EncodeSet set;
  bool space_as_plus;
  std::string expected;
};

// The cases sit on the borders between sets. Fragment encodes space, quote, angle brackets and
// backtick but leaves "#" and "?". Query also encodes "#" but keeps "'", which only SpecialQuery
// encodes.
TEST(UrlPercentEncode, EachSetEncodesItsOwnCodePoints) {
  const EncodeCase cases[] = {
      {"az09-._~!$'()*", EncodeSet::Path, false, "az09-._~!$'()*"},
      {"a b\"<>`#?", EncodeSet::Fragment, false, "a%20b%22%3C%3E%60#?"},
      {"a b\"<>#?'", EncodeSet::Query, false, "a%20b%22%3C%3E%23?'"},
      {"'", EncodeSet::SpecialQuery, false, "%27"},
      {"?^`{}/", EncodeSet::Path, false, "%3F%5E%60%7B%7D/"},
      {"/:;=@[\\]|", EncodeSet::Userinfo, false, "%2F%3A%3B%3D%40%5B%5C%5D%7C"},
      {"$%&+,", EncodeSet::Component, false, "%24%25%26%2B%2C"},
      {"!'()~*", EncodeSet::FormUrlencoded, false, "%21%27%28%29%7E*"},
      {"a b", EncodeSet::FormUrlencoded, true, "a+b"},
      {"a+b", EncodeSet::FormUrlencoded, true, "a%2Bb"},
      {"\x01\x1f \x7f\xc3\xa9", EncodeSet::C0Control, false, "%01%1F %7F%C3%A9"},
      {"\xf0\x9f\x98\x80", EncodeSet::Fragment, false, "%F0%9F%98%80"},
      // Ill-formed UTF-8 is encoded as U+FFFD, one per maximal ill-formed part.
      {"\xff", EncodeSet::C0Control, false, "%EF%BF%BD"},
      {"\xe2\x82x", EncodeSet::C0Control, false, "%EF%BF%BDx"},
      {"\xed\xa0\x80", EncodeSet::C0Control, false, "%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
  };
  // Tracing the ill-formed cases: in "\xe2\x82x", E2 82 opens a three-byte sequence that "x" cuts
  // short, so those two bytes are one maximal part and give one U+FFFD, then "x". In
  // "\xed\xa0\x80", a UTF-8-encoded surrogate, each of the three bytes is its own part, so there
  // are three U+FFFD.
  for (const auto& c : cases) {
    EXPECT_EQ(kx::url::percent_encode(c.input, c.set, c.space_as_plus), c.expected) << c.input;
  }
}

// U+007F and every non-ASCII code point belong to every set and "a" to none. "^" is the character
// that separates Path from Query.
TEST(UrlPercentEncode, SetMembershipCoversAllNonAscii) {
  for (auto set :
       {EncodeSet::C0Control, EncodeSet::Fragment, EncodeSet::Query, EncodeSet::SpecialQuery,
        EncodeSet::Path, EncodeSet::Userinfo, EncodeSet::Component, EncodeSet::FormUrlencoded}) {
    EXPECT_TRUE(kx::url::in_encode_set(U'\u007F', set));
    EXPECT_TRUE(kx::url::in_encode_set(U'\u00E9', set));
    EXPECT_TRUE(kx::url::in_encode_set(U'\U0001F600', set));
    EXPECT_FALSE(kx::url::in_encode_set(U'a', set));
  }
  EXPECT_TRUE(kx::url::in_encode_set(U'^', EncodeSet::Path));
  EXPECT_FALSE(kx::url::in_encode_set(U'^', EncodeSet::Query));
}

// A "%" that is not followed by two hex digits is kept verbatim. Decoding makes one pass, so
// "%2541" becomes "%41" and not "A".
TEST(UrlPercentDecode, DecodesOnlyCompleteEscapes) {
  EXPECT_EQ(kx::url::percent_decode("%41%c3%A9"), "A\xc3\xa9");
  EXPECT_EQ(kx::url::percent_decode("%zz%4%"), "%zz%4%");
  EXPECT_EQ(kx::url::percent_decode("%2541"), "%41");  // one pass only
}

// Pairs are joined with "&" in the given order, with duplicates kept. Both name and value use
// FormUrlencoded with space as "+". An empty list gives "" and one empty pair gives "=". In
// "Zoë*-._~", the ë bytes C3 AB are encoded, "*-._" pass through and "~" becomes %7E.
TEST(UrlFormUrlencode, SerialisesPairsInOrder) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(kx::url::form_urlencode({}), "");
  EXPECT_EQ(kx::url::form_urlencode(Pairs{{"", ""}}), "=");
  EXPECT_EQ(kx::url::form_urlencode(Pairs{{"a b", "c&d=e"}, {"b", ""}, {"a b", "2"}}),
            "a+b=c%26d%3De&b=&a+b=2");
  EXPECT_EQ(kx::url::form_urlencode(Pairs{{"naam", "Zoë*-._~"}}), "naam=Zo%C3%AB*-._%7E");
  EXPECT_EQ(kx::url::form_urlencode(Pairs{{"x\xff", "\r\n"}}), "x%EF%BF%BD=%0D%0A");
}

TEST(UrlParseHost, SpecialAndOpaqueHosts) {
  struct Case {
    const char* input;
    bool opaque;
    const char* expected;  // nullptr: failure
  };
  const Case cases[] = {
      {"EXAMPLE.nl", false, "example.nl"},
      {"EXAMPLE.nl", true, "EXAMPLE.nl"},
      {"0x7f.1", false, "127.0.0.1"},
      {"0x7f.1", true, "0x7f.1"},
      {"4294967295", false, "255.255.255.255"},
      {"4294967296", false, nullptr},
      {"1.256.1.1", false, nullptr},
      {"0x.0X", false, "0.0.0.0"},
      {"foo.0x", false, nullptr},  // ends in a number, so it must be IPv4
      {"foo.0x1g", false, "foo.0x1g"},
      {"[1:0:0:2::3:0]", false, "[1::2:0:0:3:0]"},
      {"[::127.0.0.1]", true, "[::7f00:1]"},
      {"[::1", false, nullptr},
      {"b\xc3\xbc"
       "cher.de",
       false, "xn--bcher-kva.de"},
      {"b%C3%BCcher.de", false, "xn--bcher-kva.de"},
      {"b\xc3\xbc"
       "cher",
       true, "b%C3%BCcher"},
      {"a%41", true, "a%41"},
      {"a b", true, nullptr},
      {"a%00b", false, nullptr},
      {"%ff", false, nullptr},  // decodes to ill-formed UTF-8, hence U+FFFD
      {"a\xe2\x80\x8c"
       "b",
       false, nullptr},              // ZERO WIDTH NON-JOINER outside a joining context
      {"\xc2\xad", false, nullptr},  // maps to nothing: empty host
      {"", false, nullptr},
      {"", true, ""},
  };
  for (const auto& c : cases) {
    const auto host = kx::url::parse_host(c.input, c.opaque);
    if (c.expected == nullptr) {
      EXPECT_FALSE(host.ok()) << c.input << " gave " << *host;
    } else {
      ASSERT_TRUE(host.ok()) << c.input << ": " << host.error();
      EXPECT_EQ(*host, c.expected) << c.input;
    }
  }
}

// In "\xe0\x80", E0 cannot be followed by 80, so each byte is its own ill-formed part and yields
// its own U+FFFD. In the host, the same kind of byte makes the whole parse fail instead.
TEST(UrlParse, IllFormedUtf8BecomesReplacementCharacter) {
  const auto url = kx::url::parse("http://a/\xff?\xc3#\xe0\x80");
  ASSERT_TRUE(url.ok()) << url.error();
  EXPECT_EQ(url->href(), "http://a/%EF%BF%BD?%EF%BF%BD#%EF%BF%BD%EF%BF%BD");
  EXPECT_FALSE(kx::url::parse("http://\xff/").ok());
}

TEST(UrlParse, FailureCarriesAReason) {
  // Each input fails for a different reason: empty input, no scheme, a port above 65535, an
  // unclosed IPv6 bracket, or credentials before an empty host. Every failure must carry a
  // non-empty message.
  for (const char* input : {"", "no-scheme", "http://a:99999/", "http://[::1/", "http://user@/"}) {
    const auto url = kx::url::parse(input);
    ASSERT_FALSE(url.ok()) << input;
    EXPECT_FALSE(url.error().empty()) << input;
  }
}

// Relative inputs of each kind resolve against a const base, and the base's href is compared
// before and after. Empty input resolves to the base without its fragment.
TEST(UrlParse, BaseIsOnlyReadNeverChanged) {
  const auto base = kx::url::parse("https://a.nl/dir/page?q#f");
  ASSERT_TRUE(base.ok());
  const std::string before = base->href();
  for (const char* input : {"../x", "?y", "#z", "//b.nl/", ""}) {
    ASSERT_TRUE(kx::url::parse(input, *base).ok()) << input;
  }
  EXPECT_EQ(base->href(), before);
  EXPECT_EQ(kx::url::parse("", *base)->href(), "https://a.nl/dir/page?q");
}

}  // namespace
