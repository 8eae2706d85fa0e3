// ICU is found at run time; these check that it is found here, how its versioned names are
// bound, and that a process without it still parses every domain that needs no IDNA.

#include "url/icu_idna.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "url/internal.h"

namespace {

using kx::url::detail::bind_icu_idna;
using kx::url::detail::domain_to_ascii;
using kx::url::detail::icu_major_version;
using kx::url::detail::process_uts46;

TEST(IcuIdna, MajorVersionOnlyFromALibicuucName) {
  struct Case {
    const char* path;
    std::optional<int> major;
  };
  const Case cases[] = {
      // What the loader reports: the soname as searched for, or the file's real name.
      {"/lib/x86_64-linux-gnu/libicuuc.so.72", 72},
      {"/usr/lib/x86_64-linux-gnu/libicuuc.so.76.1", 76},
      {"libicuuc.so.100", 100},
      // Other libraries, ICU's included, and names that only look alike.
      {"/usr/lib/x86_64-linux-gnu/libicudata.so.72", std::nullopt},
      {"/usr/lib/x86_64-linux-gnu/libicuuc.so", std::nullopt},
      {"libicuuc.so.", std::nullopt},
      {"libicuuc.so.72x", std::nullopt},
      {"libicuuc.so.-72", std::nullopt},
      {"libicuuc.so.0", std::nullopt},
      {"libicuuc.so.99999999999", std::nullopt},  // beyond int
      {"/opt/libicuuc.so.72/libfoo.so", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(icu_major_version(c.path), c.major) << c.path;
}

TEST(IcuIdna, BindsTheVersionedNamesFirstThenThePlainOnes) {
  // Distinct addresses standing in for the library's functions; only compared, never called.
  int open_v72 = 0, open_plain = 0, to_ascii_v72 = 0, close_v72 = 0, close_plain = 0;
  const std::map<std::string, void*> library = {
      {"uidna_openUTS46_72", &open_v72},
      {"uidna_openUTS46", &open_plain},
      {"uidna_nameToASCII_UTF8_72", &to_ascii_v72},
      {"uidna_close", &close_plain},
      {"uidna_close_76", &close_v72},
  };
  const auto lookup = [&](const char* name) -> void* {
    const auto found = library.find(name);
    return found == library.end() ? nullptr : found->second;
  };
  const auto icu = bind_icu_idna(lookup, 72);
  ASSERT_TRUE(icu);
  EXPECT_EQ(reinterpret_cast<void*>(icu->open_uts46), &open_v72);
  EXPECT_EQ(reinterpret_cast<void*>(icu->name_to_ascii_utf8), &to_ascii_v72);
  EXPECT_EQ(reinterpret_cast<void*>(icu->close), &close_plain);  // "_76" is another version

  // Without the conversion function under either name the ICU is not usable.
  EXPECT_FALSE(bind_icu_idna(lookup, 76));
  EXPECT_FALSE(bind_icu_idna([](const char*) -> void* { return nullptr; }, 72));
}

TEST(IcuIdna, ThisProcessFindsIcuAndConvertsDomains) {
  const auto* uts46 = process_uts46();
  ASSERT_NE(uts46, nullptr) << "no libicuuc.so.N found";
  EXPECT_EQ(process_uts46(), uts46);  // made once
  const auto ascii = uts46->to_ascii(
      "B\xc3\xbc"
      "cher.nl");
  ASSERT_TRUE(ascii.ok()) << ascii.error();
  EXPECT_EQ(*ascii, "xn--bcher-kva.nl");
  EXPECT_FALSE(uts46
                   ->to_ascii("a\xe2\x80\x8c"
                              "b")
                   .ok());  // ZERO WIDTH NON-JOINER outside a joining context
}

TEST(IcuIdna, WithoutIcuOnlyDomainsNeedingIdnaFail) {
  const auto ascii = domain_to_ascii("Mijn.Korvexa.NL", nullptr);
  ASSERT_TRUE(ascii.ok()) << ascii.error();
  EXPECT_EQ(*ascii, "mijn.korvexa.nl");
  EXPECT_EQ(*domain_to_ascii("xn--bcher-kva.nl", nullptr), "xn--bcher-kva.nl");

  const auto idna = domain_to_ascii(
      "b\xc3\xbc"
      "cher.nl",
      nullptr);
  ASSERT_FALSE(idna.ok());
  EXPECT_EQ(idna.error(), "IDNA processing is not available");
  EXPECT_FALSE(domain_to_ascii("a b", nullptr).ok());  // the other checks still apply
}

}  // namespace
