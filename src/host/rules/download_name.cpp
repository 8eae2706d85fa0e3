#include "host/rules/download_name.h"

#include <algorithm>
#include <string>

#include "common/utf8.h"

namespace kx::host {
namespace {

constexpr std::string_view kFallbackName = "download";
// Longer than any extension people meet; a longer "extension" is more likely
// part of a sentence that happens to hold a dot.
constexpr std::size_t kMaxExtensionBytes = 16;

// Invisible characters that reorder what follows them: "abc<U+202E>fdp.exe" shows
// as "abcexe.pdf". Dropped, so the name shows in the order it is stored.
bool is_bidi_control(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

// C0, DEL, C1, and the Unicode line and paragraph separators: a name with them
// breaks every list of files it is shown in.
bool breaks_a_listing(char32_t c) {
  return unicode::is_control(c) || c == 0x2028 || c == 0x2029;
}

bool is_separator(char32_t c) {
  return c == U'/' || c == U'\\';
}

// At most `max_bytes` of the well-formed UTF-8 `text`, ending on a character boundary.
std::string_view cut_utf8(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

bool ends_with_tar(std::string_view stem) {
  if (stem.size() <= 4) return false;
  const std::string_view tail = stem.substr(stem.size() - 4);
  return tail[0] == '.' && (tail[1] == 't' || tail[1] == 'T') &&
         (tail[2] == 'a' || tail[2] == 'A') && (tail[3] == 'r' || tail[3] == 'R');
}

struct NameParts {
  std::string_view stem;
  std::string_view extension;  // with its dot; empty when there is none
};

NameParts split_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, {}};
  const std::string_view extension = name.substr(dot);
  if (extension.size() == 1 || extension.size() > kMaxExtensionBytes ||
      extension.find(' ') != std::string_view::npos) {
    return {name, {}};
  }
  const std::string_view stem = name.substr(0, dot);
  if (ends_with_tar(stem)) return {stem.substr(0, stem.size() - 4), name.substr(dot - 4)};
  return {stem, extension};
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  const std::optional<std::u32string> decoded =
      unicode::decode_utf8(unicode::to_valid_utf8(suggested));
  std::u32string name;
  for (const char32_t c : decoded.value_or(std::u32string())) {
    if (is_bidi_control(c)) continue;
    name += is_separator(c) || breaks_a_listing(c) ? U'_' : c;
  }
  // A leading dot hides the file (".bashrc"), and "." and ".." are no file names.
  const std::size_t first = name.find_first_not_of(U". ");
  const std::size_t last = name.find_last_not_of(U' ');
  if (first == std::u32string::npos) return std::string(kFallbackName);
  return numbered_download_name(unicode::encode_utf8(name.substr(first, last + 1 - first)), 0);
}

std::string numbered_download_name(std::string_view name, unsigned n, std::size_t max_bytes) {
  const std::string number = n == 0 ? std::string() : " (" + std::to_string(n) + ")";
  NameParts parts = split_extension(name);
  if (parts.extension.size() + number.size() >= max_bytes) parts = {name, {}};
  const std::size_t room = max_bytes - std::min(max_bytes, parts.extension.size() + number.size());
  std::string out(cut_utf8(parts.stem, room));
  out += number;
  out += parts.extension;
  return out;
}

}  // namespace kx::host
