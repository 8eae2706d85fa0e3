// The basic URL parser: a state machine over the input's bytes. Every decision is
// made on ASCII bytes, and every percent-encode set holds all non-ASCII code
// points, so working on UTF-8 bytes gives the same result as working on code points.

#include <cstddef>
#include <string>

#include "url/internal.h"
#include "url/url.h"

namespace kx::url {
namespace {

using detail::is_ascii_alpha;
using detail::is_ascii_alphanumeric;
using detail::is_ascii_digit;

// run() keeps the current state in a local. Each case either consumes the byte at p_ or steps p_
// back by one, so that the next state sees the same byte again after the loop's increment.
enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// at() returns values 0 to 255 for real bytes, so -1 cannot be mistaken for input. It marks both
// ends of the input.
constexpr int kEof = -1;

// Accepts the '|' form as well as ':', so "C|" and "c:" both count.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

// True for "C:", "C:/x" or "C|?q", but false for "C:x", where the letter is followed by more
// segment text.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// Only `a` is lowered, so `lower` must already be lowercase: "%2E" matches "%2e".
bool equals_ignoring_case(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (detail::ascii_lower(a[i]) != lower[i]) return false;
  }
  return true;
}

// The percent-encoded form counts too, because the Path state encodes bytes before testing the
// segment.
bool is_single_dot_segment(std::string_view s) {
  return s == "." || equals_ignoring_case(s, "%2e");
}

bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

void shorten_path(Url& url) {
  if (url.scheme == "file" && url.path.size() == 1 &&
      is_normalized_windows_drive_letter(url.path.front())) {
    return;
  }
  if (!url.path.empty()) url.path.pop_back();
}

// The cast to unsigned char keeps bytes at 0x80 and above out of this range where char is signed.
bool is_c0_control_or_space(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}
bool is_tab_or_newline(char c) {
  return c == '\t' || c == '\n' || c == '\r';
}

// Leading and trailing C0 controls and spaces go; tabs and newlines go everywhere.
// `storage` keeps the bytes alive when the input has to be rewritten.
std::string_view prepare_input(std::string_view input, std::string& storage) {
  if (!detail::is_valid_utf8(input)) {
    storage = detail::to_valid_utf8(input);
    input = storage;
  }
  while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
  // The first pass only looks, so the common input without tabs or newlines returns a view with no
  // copy.
  bool has_tab_or_newline = false;
  for (char c : input) has_tab_or_newline = has_tab_or_newline || is_tab_or_newline(c);
  if (!has_tab_or_newline) return input;
  // The result is built in a separate string because `input` may already view `storage` after the
  // UTF-8 repair.
  std::string cleaned;
  cleaned.reserve(input.size());
  for (char c : input) {
    if (!is_tab_or_newline(c)) cleaned.push_back(c);
  }
  storage = std::move(cleaned);
  return storage;
}

// `in_` views the prepared input, which must outlive the parser. `p_` is signed so that a state
// can step back to -1 before the first byte.
class Parser {
 public:
  Parser(std::string_view input, const Url* base) : in_(input), base_(base) {}

  Result<Url> run();

 private:
  // Any position outside the input, negative or at or past the end, reads as kEof.
  int at(std::ptrdiff_t k) const {
    return k >= 0 && static_cast<std::size_t>(k) < in_.size()
               ? static_cast<unsigned char>(in_[static_cast<std::size_t>(k)])
               : kEof;
  }
  // The input after the current code point.
  std::string_view remaining() const {
    // When p_ is already at the end, p_ + 1 exceeds the size and the result is empty rather than
    // out of range.
    const auto next = static_cast<std::size_t>(p_ + 1);
    return next <= in_.size() ? in_.substr(next) : std::string_view{};
  }
  // Every scheme change must go through here, because is_special_backslash and the host and path
  // states read special_.
  void set_scheme(std::string scheme) {
    url_.scheme = std::move(scheme);
    special_ = is_special_scheme(url_.scheme);
  }
  void copy_authority_from_base() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
  }
  // A backslash acts as a slash only for special schemes.
  bool is_special_backslash(int c) const { return special_ && c == '\\'; }

  std::string_view in_;
  const Url* base_;
  Url url_;
  bool special_ = false;
  std::ptrdiff_t p_ = 0;
};

Result<Url> Parser::run() {
  State state = State::SchemeStart;
  std::string buffer;
  // A second '@' means the text before it also belongs to the credentials.
  bool at_sign_seen = false;
  // Keeps ':' inside an IPv6 literal such as "[::1]" from being read as the port separator.
  bool inside_brackets = false;
  // Only the first ':' of the userinfo splits username from password. Later ones are encoded into
  // the password.
  bool password_token_seen = false;
  const auto end = static_cast<std::ptrdiff_t>(in_.size());

  // The loop handles position end once, with c == kEof, before the check at the bottom stops it. A
  // state that steps back from kEof gets kEof again in its new state.
  for (;; ++p_) {
    const int c = at(p_);
    switch (state) {
      case State::SchemeStart:
        if (is_ascii_alpha(c)) {
          buffer.push_back(detail::ascii_lower(static_cast<char>(c)));
          state = State::Scheme;
        } else {
          state = State::NoScheme;
          // At p_ == 0 this makes p_ -1, and the increment brings it back to 0.
          --p_;
        }
        break;

      case State::Scheme:
        if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
          buffer.push_back(detail::ascii_lower(static_cast<char>(c)));
        } else if (c == ':') {
          // The buffer is cleared after the move because a moved-from string is left in an
          // unspecified state.
          set_scheme(std::move(buffer));
          buffer.clear();
          if (url_.scheme == "file") {
            state = State::File;
          } else if (special_ && base_ != nullptr && base_->scheme == url_.scheme) {
            state = State::SpecialRelativeOrAuthority;
          } else if (special_) {
            state = State::SpecialAuthoritySlashes;
          } else if (at(p_ + 1) == '/') {
            state = State::PathOrAuthority;
            ++p_;
          } else {
            // A non-special scheme with no '/' after the colon, as in "mailto:a@b", takes an
            // opaque path.
            url_.opaque_path = true;
            state = State::OpaquePath;
          }
        } else {
          // Not a scheme after all: start over as a scheme-relative input.
          buffer.clear();
          state = State::NoScheme;
          // The loop's increment brings p_ to 0, so the whole input is read again. For "ab/c", the
          // '/' ends the scheme attempt. For "abc", kEof does.
          p_ = -1;
        }
        break;

      case State::NoScheme:
        // With an opaque-path base, only a fragment-only input works: base "mailto:x" and input
        // "#y" give "mailto:x#y". The '#' is consumed here, because p_ is not stepped back.
        if (base_ == nullptr || (base_->opaque_path && c != '#')) {
          return fail("missing scheme in a URL without a usable base");
        }
        if (base_->opaque_path) {
          set_scheme(base_->scheme);
          url_.opaque_path = true;
          url_.opaque_path_text = base_->opaque_path_text;
          url_.query = base_->query;
          url_.fragment.emplace();
          state = State::Fragment;
        } else if (base_->scheme != "file") {
          state = State::Relative;
          --p_;
        } else {
          state = State::File;
          --p_;
        }
        break;

      case State::SpecialRelativeOrAuthority:
        if (c == '/' && at(p_ + 1) == '/') {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++p_;
        } else {
          state = State::Relative;
          --p_;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
        } else {
          state = State::Path;
          --p_;
        }
        break;

      case State::Relative:
        set_scheme(base_->scheme);
        if (c == '/' || is_special_backslash(c)) {
          state = State::RelativeSlash;
        } else {
          copy_authority_from_base();
          url_.path = base_->path;
          url_.query = base_->query;
          if (c == '?') {
            url_.query.emplace();
            state = State::Query;
          } else if (c == '#') {
            url_.fragment.emplace();
            state = State::Fragment;
          } else if (c != kEof) {
            url_.query.reset();
            shorten_path(url_);
            state = State::Path;
            --p_;
          }
        }
        break;

      case State::RelativeSlash:
        // For special schemes, "//h" and "\\h" name a new authority. A single "/x" keeps the base
        // authority but starts a fresh path.
        if (special_ && (c == '/' || c == '\\')) {
          state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::Authority;
        } else {
          copy_authority_from_base();
          state = State::Path;
          --p_;
        }
        break;

      case State::SpecialAuthoritySlashes:
        if (c == '/' && at(p_ + 1) == '/') {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++p_;
        } else {
          state = State::SpecialAuthorityIgnoreSlashes;
          --p_;
        }
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --p_;
        }
        break;

      case State::Authority:
        // The buffer holds everything since the previous '@'. With "a:b:c@h", the username is "a"
        // and the password is "b%3Ac". With "a@b@h", the second '@' prefixes "%40", giving
        // username "a%40b".
        if (c == '@') {
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (std::size_t i = 0; i < buffer.size(); ++i) {
            const auto byte = static_cast<unsigned char>(buffer[i]);
            if (byte == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            detail::append_percent_encoded_byte(password_token_seen ? url_.password : url_.username,
                                                byte, EncodeSet::Userinfo);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || is_special_backslash(c)) {
          if (at_sign_seen && buffer.empty()) return fail("credentials without a host");
          // Rewinds to just before the buffered text, so after the increment the Host state
          // re-reads only the host. For "u@h/p", at '/' p_ moves back two, to the '@', and then on
          // to 'h'.
          p_ -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::Host;
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::Host:
        // parse_host is told whether the scheme is non-special.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return fail("missing host");
          auto host = parse_host(buffer, !special_);
          if (!host) return fail("invalid host: " + host.error());
          url_.host = std::move(*host);
          buffer.clear();
          state = State::Port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || is_special_backslash(c)) {
          // Stepping back first lets PathStart see the terminator.
          --p_;
          // Only special schemes require a host here. A non-special one may pass an empty buffer
          // to parse_host.
          if (special_ && buffer.empty()) return fail("missing host");
          auto host = parse_host(buffer, !special_);
          if (!host) return fail("invalid host: " + host.error());
          url_.host = std::move(*host);
          buffer.clear();
          state = State::PathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::Port:
        if (is_ascii_digit(c)) {
          buffer.push_back(static_cast<char>(c));
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || is_special_backslash(c)) {
          if (!buffer.empty()) {
            unsigned long port = 0;
            for (char digit : buffer) {
              port = port * 10 + static_cast<unsigned long>(digit - '0');
              // The check at every digit keeps the unsigned long from overflowing: "65536" fails,
              // while "0080" gives 80, which for http is the default and so is dropped.
              if (port > 65535) return fail("port out of range");
            }
            const auto default_for_scheme = default_port(url_.scheme);
            if (default_for_scheme && *default_for_scheme == port) {
              url_.port.reset();
            } else {
              url_.port = static_cast<std::uint16_t>(port);
            }
            buffer.clear();
          }
          state = State::PathStart;
          --p_;
        } else {
          // Any other byte, as in "h:8a", makes the port invalid.
          return fail("invalid port");
        }
        break;

      case State::File:
        // File URLs always have a host, empty until something sets it.
        set_scheme("file");
        url_.host.emplace();
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else if (base_ != nullptr && base_->scheme == "file") {
          url_.host = base_->host;
          url_.path = base_->path;
          url_.query = base_->query;
          if (c == '?') {
            url_.query.emplace();
            state = State::Query;
          } else if (c == '#') {
            url_.fragment.emplace();
            state = State::Fragment;
          } else if (c != kEof) {
            url_.query.reset();
            if (!starts_with_windows_drive_letter(in_.substr(static_cast<std::size_t>(p_)))) {
              shorten_path(url_);
            } else {
              url_.path.clear();
            }
            state = State::Path;
            --p_;
          }
        } else {
          // Without a file base, "file:x" starts a fresh path.
          state = State::Path;
          --p_;
        }
        break;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state = State::FileHost;
        } else {
          if (base_ != nullptr && base_->scheme == "file") {
            url_.host = base_->host;
            if (!starts_with_windows_drive_letter(in_.substr(static_cast<std::size_t>(p_))) &&
                !base_->path.empty() && is_normalized_windows_drive_letter(base_->path.front())) {
              url_.path.push_back(base_->path.front());
            }
          }
          state = State::Path;
          --p_;
        }
        break;

      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p_;
          // The buffer is kept on purpose: the Path state re-reads the terminator and pushes "C:"
          // as the first segment, normalising a '|'.
          if (is_windows_drive_letter(buffer)) {
            // "file://C:/x": the drive letter is the first path segment, not a host.
            state = State::Path;
          } else if (buffer.empty()) {
            url_.host.emplace();
            state = State::PathStart;
          } else {
            auto host = parse_host(buffer, !special_);
            if (!host) return fail("invalid host: " + host.error());
            if (*host == "localhost") host->clear();
            url_.host = std::move(*host);
            buffer.clear();
            state = State::PathStart;
          }
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::PathStart:
        // Special schemes consume one leading slash or backslash. A non-special URL that ends here
        // keeps an empty path.
        if (special_) {
          state = State::Path;
          if (c != '/' && c != '\\') --p_;
        } else if (c == '?') {
          url_.query.emplace();
          state = State::Query;
        } else if (c == '#') {
          url_.fragment.emplace();
          state = State::Fragment;
        } else if (c != kEof) {
          state = State::Path;
          // A leading '/' is consumed because each segment is introduced by one.
          if (c != '/') --p_;
        }
        break;

      case State::Path:
        // When ".." or "." ends the input or meets '?' or '#', an empty segment keeps the trailing
        // slash: "/a/b/.." gives "/a/".
        if (c == kEof || c == '/' || is_special_backslash(c) || c == '?' || c == '#') {
          const bool slash = c == '/' || is_special_backslash(c);
          if (is_double_dot_segment(buffer)) {
            shorten_path(url_);
            if (!slash) url_.path.emplace_back();
          } else if (is_single_dot_segment(buffer)) {
            if (!slash) url_.path.emplace_back();
          } else {
            // Only the first segment of a file path is normalised from "C|" to "C:".
            if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer)) {
              buffer[1] = ':';
            }
            url_.path.push_back(std::move(buffer));
          }
          buffer.clear();
          if (c == '?') {
            url_.query.emplace();
            state = State::Query;
          } else if (c == '#') {
            url_.fragment.emplace();
            state = State::Fragment;
          }
        } else {
          // Bytes are encoded as they arrive, so the dot-segment tests see the "%2e" forms.
          detail::append_percent_encoded_byte(buffer, static_cast<unsigned char>(c),
                                              EncodeSet::Path);
        }
        break;

      case State::OpaquePath:
        if (c == '?') {
          url_.query.emplace();
          state = State::Query;
        } else if (c == '#') {
          url_.fragment.emplace();
          state = State::Fragment;
        } else if (c == ' ') {
          // A space just before the query or fragment is encoded so that it survives
          // a round trip through the serialiser.
          const int next = at(p_ + 1);
          url_.opaque_path_text += (next == '?' || next == '#') ? "%20" : " ";
        } else if (c != kEof) {
          detail::append_percent_encoded_byte(url_.opaque_path_text, static_cast<unsigned char>(c),
                                              EncodeSet::C0Control);
        }
        break;

      case State::Query:
        if (c == '#') {
          url_.fragment.emplace();
          state = State::Fragment;
        } else if (c != kEof) {
          // Special schemes also encode "'" in the query.
          detail::append_percent_encoded_byte(
              *url_.query, static_cast<unsigned char>(c),
              special_ ? EncodeSet::SpecialQuery : EncodeSet::Query);
        }
        break;

      case State::Fragment:
        if (c != kEof) {
          detail::append_percent_encoded_byte(*url_.fragment, static_cast<unsigned char>(c),
                                              EncodeSet::Fragment);
        }
        break;
    }
    // Stops only after kEof has been handled. A state that stepped back keeps the loop going.
    if (p_ >= end) break;
  }
  return std::move(url_);
}

}  // namespace

// `storage` lives in this frame, so the view handed to the parser stays valid through run().
Result<Url> parse(std::string_view input, const Url* base) {
  std::string storage;
  Parser parser(prepare_input(input, storage), base);
  return parser.run();
}

}  // namespace kx::url
