#include "shell/page/text_tidy.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "shell/page/unicode_text.h"
#include "shell/texts.h"

namespace kx::shell {

namespace {
constexpr char32_t kLineFeed = U'\n';
constexpr char32_t kSpace = U' ';
constexpr char32_t kEllipsis = U'\u2026';
constexpr char32_t kPopFormatting = U'\u202C';
constexpr char32_t kPopIsolate = U'\u2069';

using unicode::BidiControl;

// Cuts a text of more than `limit` characters to limit - 1 and an ellipsis.
std::u32string cut_to(std::u32string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::u32string(text);
  std::u32string cut(text.substr(0, limit - 1));
  cut.push_back(kEllipsis);
  return cut;
}

bool is_blank(char32_t c) {
  return unicode::is_white_space(c) || unicode::is_invisible(c);
}

// Each run of white space that holds a line break becomes one space.
std::u32string join_lines(std::u32string_view text) {
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!unicode::is_white_space(text[i])) {
      out.push_back(text[i++]);
      continue;
    }
    std::size_t end = i;
    bool breaks = false;
    while (end < text.size() && unicode::is_white_space(text[end])) {
      breaks = breaks || unicode::is_line_break(text[end]);
      ++end;
    }
    if (breaks) {
      out.push_back(kSpace);
    } else {
      out.append(text.substr(i, end - i));
    }
    i = end;
  }
  return out;
}

// Overrides go with the formatting pops that close them; closers without an
// opener go; whatever is left open is closed at the end. A pop of an isolate
// closes the embeddings opened inside it, as the bidirectional algorithm does,
// and says so with their pops.
std::u32string balance_direction(std::u32string_view text) {
  std::u32string out;
  std::vector<BidiControl> open;
  auto close = [&](BidiControl kind) {
    if (kind == BidiControl::Embedding) out.push_back(kPopFormatting);
    if (kind == BidiControl::Isolate) out.push_back(kPopIsolate);
  };
  for (char32_t c : text) {
    switch (const BidiControl kind = unicode::bidi_control(c)) {
      case BidiControl::None:
        out.push_back(c);
        break;
      case BidiControl::Embedding:
      case BidiControl::Isolate:
        open.push_back(kind);
        out.push_back(c);
        break;
      case BidiControl::Override:
        open.push_back(kind);
        break;
      case BidiControl::PopFormatting:
        if (!open.empty() && open.back() != BidiControl::Isolate) {
          close(open.back());
          open.pop_back();
        }
        break;
      case BidiControl::PopIsolate:
        if (std::find(open.begin(), open.end(), BidiControl::Isolate) == open.end()) break;
        while (open.back() != BidiControl::Isolate) {
          close(open.back());
          open.pop_back();
        }
        close(open.back());
        open.pop_back();
        break;
    }
  }
  for (auto it = open.rbegin(); it != open.rend(); ++it) close(*it);
  return out;
}

// A run of more than kTitleBlankRun blank or invisible characters becomes one
// space, or nothing when it holds no white space. Direction controls neither
// count nor break a run; they stay where they are.
std::u32string shorten_blank_runs(std::u32string_view text) {
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_blank(text[i])) {
      out.push_back(text[i++]);
      continue;
    }
    std::size_t end = i;
    std::size_t blanks = 0;
    bool white = false;
    while (end < text.size() &&
           (is_blank(text[end]) || unicode::bidi_control(text[end]) != BidiControl::None)) {
      if (is_blank(text[end])) {
        ++blanks;
        white = white || unicode::is_white_space(text[end]);
      }
      ++end;
    }
    const std::u32string_view run = text.substr(i, end - i);
    if (blanks <= kTitleBlankRun) {
      out.append(run);
    } else {
      if (white) out.push_back(kSpace);
      for (char32_t c : run) {
        if (unicode::bidi_control(c) != BidiControl::None) out.push_back(c);
      }
    }
    i = end;
  }
  return out;
}

// Trims what shows nothing from both ends; direction controls stay inside.
std::u32string_view trim_blank(std::u32string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_blank(text[begin])) ++begin;
  while (end > begin && is_blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool shows_something(std::u32string_view text) {
  return std::any_of(text.begin(), text.end(), [](char32_t c) {
    return !is_blank(c) && unicode::bidi_control(c) == BidiControl::None;
  });
}

}  // namespace

std::string tidy_text(std::string_view text, std::size_t limit) {
  std::optional<std::u32string> decoded = unicode::decode_utf8(text);
  if (!decoded || limit == 0) return {};
  std::u32string& chars = *decoded;
  std::erase_if(chars, [](char32_t c) { return c != kLineFeed && unicode::is_control(c); });
  return unicode::encode_utf8(cut_to(unicode::trim_white_space(chars), limit));
}

std::string tidy_title(std::string_view text, std::size_t limit) {
  std::optional<std::u32string> decoded = unicode::decode_utf8(text);
  if (!decoded || limit == 0) return {};
  std::u32string& chars = *decoded;
  std::erase_if(chars,
                [](char32_t c) { return unicode::is_control(c) && !unicode::is_line_break(c); });
  const std::u32string shortened = shorten_blank_runs(balance_direction(join_lines(chars)));
  const std::u32string_view trimmed = trim_blank(shortened);
  if (!shows_something(trimmed)) return {};
  // Cutting may leave an embedding or isolate open again.
  return unicode::encode_utf8(balance_direction(cut_to(trimmed, limit)));
}

std::string window_title_for(std::string_view page_title) {
  const std::string tidied = tidy_title(page_title, kTitleLimit);
  if (tidied.empty() || tidied == texts::kWindowTitle) return std::string(texts::kWindowTitle);
  return tidied + " \u2013 " + std::string(texts::kWindowTitle);
}

}  // namespace kx::shell
