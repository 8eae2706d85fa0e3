#include "url/internal.h"

namespace kx::url::detail {
namespace {

// Length of the well-formed sequence starting at `i`, or 0 when it is ill-formed.
// On 0, `bad_len` gets the length of the maximal ill-formed subpart (at least 1).
std::size_t sequence_length(std::string_view in, std::size_t i, std::size_t& bad_len) {
  const auto byte = [&](std::size_t k) -> unsigned {
    return k < in.size() ? static_cast<unsigned char>(in[k]) : 0x100u;
  };
  const unsigned b0 = byte(i);
  if (b0 < 0x80) return 1;
  std::size_t needed = 0;
  unsigned lower = 0x80, upper = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    needed = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    needed = 2;
    if (b0 == 0xE0) lower = 0xA0;
    if (b0 == 0xED) upper = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    needed = 3;
    if (b0 == 0xF0) lower = 0x90;
    if (b0 == 0xF4) upper = 0x8F;
  } else {
    bad_len = 1;
    return 0;
  }
  for (std::size_t k = 1; k <= needed; ++k) {
    const unsigned b = byte(i + k);
    if (b < lower || b > upper) {
      bad_len = k;
      return 0;
    }
    lower = 0x80;
    upper = 0xBF;
  }
  return needed + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view in) {
  std::size_t i = 0;
  while (i < in.size()) {
    // Runs of ASCII are the common case; skip them without the table logic.
    while (i < in.size() && static_cast<unsigned char>(in[i]) < 0x80) ++i;
    if (i == in.size()) break;
    std::size_t bad = 0;
    const std::size_t len = sequence_length(in, i, bad);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string to_valid_utf8(std::string_view in) {
  std::string out;
  out.reserve(in.size() + 8);
  std::size_t i = 0;
  while (i < in.size()) {
    std::size_t bad = 0;
    const std::size_t len = sequence_length(in, i, bad);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      i += bad;
    } else {
      out.append(in.substr(i, len));
      i += len;
    }
  }
  return out;
}

}  // namespace kx::url::detail
