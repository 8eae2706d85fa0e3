#include "host/rules/notification_markup.h"

#include <algorithm>

namespace kx::host {

BodyFormat body_format_of(const std::vector<std::string>& capabilities) {
  // Links and images are markup tags in the body: a server that shows either
  // parses markup, even if it forgot to say "body-markup".
  const bool markup = std::any_of(capabilities.begin(), capabilities.end(), [](const auto& c) {
    return c == "body-markup" || c == "body-hyperlinks" || c == "body-images";
  });
  return markup ? BodyFormat::Markup : BodyFormat::Text;
}

std::string escape_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string body_for_server(std::string_view body, BodyFormat format) {
  if (format == BodyFormat::Text) return std::string(body);
  return escape_markup(body);
}

}  // namespace kx::host
