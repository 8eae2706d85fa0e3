// Host parsing: IPv6 literals, opaque hosts, domains (through UTS #46) and IPv4.

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "url/icu_idna.h"
#include "url/internal.h"
#include "url/url.h"

namespace kx::url {
namespace {

using detail::is_ascii_digit;
using detail::is_ascii_hex_digit;

// The code points no host may contain. '%' is absent here, so percent-encoded opaque hosts pass.
constexpr bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// Domains also exclude C0 controls, '%' and DEL. The '%' test applies after percent-decoding, so
// "a%2541" decodes to "a%41" and is rejected.
constexpr bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// ---- IPv6 ----------------------------------------------------------------

using Ipv6 = std::array<std::uint16_t, 8>;

// Parses the text between the brackets into eight 16-bit pieces. compress records the piece index
// where "::" stood. at returns -1 past the end, a value none of the character tests match.
std::optional<Ipv6> parse_ipv6(std::string_view in) {
  Ipv6 address{};
  int piece_index = 0;
  std::optional<int> compress;
  std::size_t p = 0;
  const auto at = [&](std::size_t k) -> int {
    return k < in.size() ? static_cast<unsigned char>(in[k]) : -1;
  };

  // A leading colon must be doubled: ":1" fails, while "::1" leaves piece 0 at zero and sets
  // compress to 1.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece_index;
  }
  while (at(p) != -1) {
    if (piece_index == 8) return std::nullopt;
    // A ':' here is the second of a mid-address "::", because the first was consumed after the
    // previous piece. A second "::" fails.
    if (at(p) == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    // At most four hex digits form one piece. A fifth digit is then neither ':' nor the end, and
    // it fails below.
    while (length < 4 && is_ascii_hex_digit(at(p))) {
      value = value * 16 + static_cast<unsigned>(detail::hex_value(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0) return std::nullopt;
      // The digits just read were decimal rather than hex, so the position moves back to read them
      // again as the first IPv4 number.
      p -= static_cast<std::size_t>(length);
      // Four bytes need two free pieces, so the IPv4 part must start at piece 6 or earlier.
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (!is_ascii_digit(at(p))) return std::nullopt;
        while (is_ascii_digit(at(p))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece_index] =
            static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single ':' after the last piece, as in "1:", fails.
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  // Pieces written after "::" are moved to the end. For "1::2": piece 0 is 1, compress is 2, piece
  // 2 is 2 and swaps is 1. Swapping pieces 7 and 2 yields 1,0,0,0,0,0,0,2.
  if (compress) {
    int swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    // Without "::" exactly eight pieces are required, so "1:2:3" fails.
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const Ipv6& address) {
  // Compress the first longest run of two or more zero pieces.
  int compress = -1;
  // Starting at 1 means a single zero piece is never compressed. The strict > keeps the first of
  // equally long runs.
  int best_len = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_len) {
      best_len = j - i;
      compress = i;
    }
    i = j;
  }
  std::string out = "[";
  constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) {
    // The colon before the run was already written after the previous piece, so only one ':' is
    // added unless the run starts at piece 0. For example, 1,0,0,0,0,0,0,0 becomes "[1::]".
    if (i == compress) {
      out += i == 0 ? "::" : ":";
      i += best_len - 1;
      continue;
    }
    const unsigned piece = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 0xF;
      // Leading zero digits are dropped, but shift 0 always prints, so a zero piece outside the
      // run appears as "0".
      if (digit != 0 || started || shift == 0) {
        out.push_back(kHex[digit]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

// ---- IPv4 ----------------------------------------------------------------

// Numbers above 2^32 are all equally invalid; saturating keeps the arithmetic safe.
constexpr std::uint64_t kIpv4Saturated = std::uint64_t{1} << 40;

std::optional<std::uint64_t> parse_ipv4_number(std::string_view in) {
  if (in.empty()) return std::nullopt;
  unsigned radix = 10;
  // "0x" or "0X" selects hex and any other leading zero selects octal. "0x10" is 16 and "010" is
  // 8. A lone "0" is decimal 0, and "0x" alone is 0 since no digits remain.
  if (in.size() >= 2 && in[0] == '0' && (in[1] == 'x' || in[1] == 'X')) {
    in.remove_prefix(2);
    radix = 16;
  } else if (in.size() >= 2 && in[0] == '0') {
    in.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char ch : in) {
    const int c = static_cast<unsigned char>(ch);
    unsigned digit = 0;
    if (radix == 16 && is_ascii_hex_digit(c)) {
      digit = static_cast<unsigned>(detail::hex_value(c));
    } else if (radix == 10 && is_ascii_digit(c)) {
      digit = static_cast<unsigned>(c - '0');
    } else if (radix == 8 && c >= '0' && c <= '7') {
      digit = static_cast<unsigned>(c - '0');
    } else {
      return std::nullopt;
    }
    value = value * radix + digit;
    // Clamping at 2^40 keeps value*radix within 64 bits. A clamped number still exceeds every
    // range checked in parse_ipv4.
    if (value > kIpv4Saturated) value = kIpv4Saturated;
  }
  return value;
}

// Decides whether a host is meant as IPv4, judged by its last label after dropping one trailing
// dot. "example.com" gives false, while "a.0x1f" and "1.2.3.4." give true.
bool ends_in_a_number(std::string_view in) {
  if (!in.empty() && in.back() == '.') {
    in.remove_suffix(1);
    if (in.empty()) return false;  // the input was a single "."; its only part is empty
  }
  const std::size_t dot = in.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? in : in.substr(dot + 1);
  if (!last.empty()) {
    bool all_digits = true;
    for (char c : last) all_digits = all_digits && is_ascii_digit(c);
    if (all_digits) return true;
  }
  // Here last is empty or holds a non-digit. An empty label gives false, "0x1f" gives true and
  // "1a" gives false.
  return parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view in) {
  if (!in.empty() && in.back() == '.') in.remove_suffix(1);
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = in.find('.', start);
    const std::string_view part =
        in.substr(start, dot == std::string_view::npos ? dot : dot - start);
    // This check runs before a fifth part is parsed, so "1.2.3.4.5" fails here.
    if (count == 4) return fail("IPv4 address with too many parts");
    const auto number = parse_ipv4_number(part);
    if (!number) return fail("IPv4 address with a part that is not a number");
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return fail("IPv4 address part out of range");
  }
  const std::uint64_t last = numbers[count - 1];
  // With count parts, the last part covers 5 - count bytes. For "1.2.3" it must be below 2^16, and
  // a single number must be below 2^32.
  if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return fail("IPv4 address out of range");
  std::uint64_t ipv4 = last;
  for (std::size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));

  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((ipv4 >> shift) & 0xFF);
    if (shift != 0) out.push_back('.');
  }
  return out;
}

// ---- Domains ---------------------------------------------------------------

bool is_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

namespace detail {

// ASCII input bypasses IDNA. Non-ASCII input needs the ICU-backed converter and fails without one.
// Either way the result must be non-empty, pure ASCII and free of forbidden domain code points.
Result<std::string> domain_to_ascii(std::string_view domain, const Uts46* uts46) {
  // An ASCII domain is only lower-cased, "xn--" labels included: browsers accept
  // hosts such as "xn--" or labels whose Punycode decodes to disallowed code points.
  std::string result;
  if (!is_ascii(domain)) {
    if (uts46 == nullptr) return fail("IDNA processing is not available");
    auto converted = uts46->to_ascii(domain);
    if (!converted) return converted;
    result = std::move(*converted);
  } else {
    result.reserve(domain.size());
    for (char c : domain) result.push_back(detail::ascii_lower(c));
  }
  if (result.empty()) return fail("empty host");
  // The check runs on the converted text, so it covers the output of both branches.
  for (char ch : result) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80 || is_forbidden_domain_code_point(c)) {
      return fail("host contains a forbidden code point");
    }
  }
  return result;
}

}  // namespace detail

namespace {

// Opaque hosts are neither decoded nor lower-cased. A forbidden host code point fails, and the
// rest is appended through the C0-control percent-encode set.
Result<std::string> parse_opaque_host(std::string_view in) {
  for (char c : in) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) {
      return fail("host contains a forbidden code point");
    }
  }
  std::string out;
  out.reserve(in.size());
  detail::append_percent_encoded(out, in, EncodeSet::C0Control);
  return out;
}

}  // namespace

Result<std::string> parse_host(std::string_view input, bool is_opaque) {
  // A bracketed host can only be IPv6. "[" alone fails the closing test, and "[]" fails because no
  // pieces are parsed.
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return fail("unclosed IPv6 address");
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return fail("invalid IPv6 address");
    return serialize_ipv6(*address);
  }
  // Invalid UTF-8 is converted first, and the whole parse runs again on the result.
  if (!detail::is_valid_utf8(input)) return parse_host(detail::to_valid_utf8(input), is_opaque);
  // Opaque parsing comes before the empty test, so an empty opaque host gives an empty string
  // while an empty domain fails.
  if (is_opaque) return parse_opaque_host(input);
  if (input.empty()) return fail("empty host");

  // Domains are percent-decoded before IDNA. The decoded bytes are checked for UTF-8 again because
  // decoding can produce invalid sequences.
  const std::string decoded = percent_decode(input);
  const detail::Uts46* uts46 = detail::process_uts46();
  auto ascii = detail::is_valid_utf8(decoded)
                   ? detail::domain_to_ascii(decoded, uts46)
                   : detail::domain_to_ascii(detail::to_valid_utf8(decoded), uts46);
  if (!ascii) return ascii;
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace kx::url
