// The URL parser on hostile text: alone, and against bases of each kind the
// shell meets (special, non-special, opaque, file, its own link scheme). Every
// URL that parses must serialise to ASCII without controls, and its href must
// parse back to itself.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "url/url.h"

namespace {

using kx::url::Url;

bool is_ascii_without_controls(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c >= 0x7F) return false;
  }
  return true;
}

void check_url(const Url& url) {
  const std::string href = url.href();
  KX_FUZZ_CHECK(is_ascii_without_controls(href));
  const auto again = kx::url::parse(href);
  KX_FUZZ_CHECK(again.ok());
  KX_FUZZ_CHECK(again->href() == href);
  KX_FUZZ_CHECK(is_ascii_without_controls(kx::url::origin_of(url).serialize()));
}

Url must_parse(std::string_view text) {
  auto url = kx::url::parse(text);
  KX_FUZZ_CHECK(url.ok());
  return std::move(url).value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Url bases[] = {
      must_parse("https://app.korvexa.nl/dashboard/a?q#f"),
      must_parse("sc://h:1/p/q"),
      must_parse("sc:opaque?x"),
      must_parse("file:///C:/dir/file"),
      must_parse("korvexa://dashboard/"),
  };
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (auto url = kx::url::parse(input)) check_url(*url);
  for (const Url& base : bases) {
    if (auto url = kx::url::parse(input, base)) check_url(*url);
  }
  return 0;
}
