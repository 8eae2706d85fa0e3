#include "shell/page/text_tidy.h"

#include <optional>

#include "shell/page/unicode_text.h"
#include "shell/texts.h"

namespace kx {

namespace {
constexpr char32_t kLineFeed = U'\n';
constexpr char32_t kEllipsis = U'\u2026';
}  // namespace

std::string tidy_text(std::string_view text, std::size_t limit) {
  std::optional<std::u32string> decoded = unicode::decode_utf8(text);
  if (!decoded || limit == 0) return {};
  std::u32string& chars = *decoded;
  std::erase_if(chars, [](char32_t c) { return c != kLineFeed && unicode::is_control(c); });
  std::u32string_view tidied = unicode::trim_white_space(chars);
  if (tidied.size() <= limit) return unicode::encode_utf8(tidied);
  std::u32string cut(tidied.substr(0, limit - 1));
  cut.push_back(kEllipsis);
  return unicode::encode_utf8(cut);
}

std::string window_title_for(std::string_view page_title) {
  const std::string tidied = tidy_text(page_title, kTitleLimit);
  if (tidied.empty() || tidied == texts::kWindowTitle) return std::string(texts::kWindowTitle);
  return tidied + " \u2013 " + std::string(texts::kWindowTitle);
}

}  // namespace kx
