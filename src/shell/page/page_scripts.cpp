#include "shell/page/page_scripts.h"

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "korvexa/build_config.h"

namespace kx::shell {

std::string json_string_literal(std::string_view text) {
  // Without ensure_ascii the serialiser escapes exactly the quotation mark, the
  // backslash and the C0 controls; U+007F, U+2028, "/" and every other
  // character stay as they are. The replacing error handler never throws.
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
}

namespace {

// `o` and `b` are the application's and the built-in pages' origin texts; the
// script ends before anything else unless the document is of one of them.
// location.origin cannot be changed or shadowed by the page.
constexpr std::string_view kOwnDocumentsOnly =
    "if(location.origin!==o&&location.origin!==b){return;}";

// `function` called with `first`, the application's origin text and the
// built-in pages' origin, each as a JSON string literal: data, never script.
std::string called_with(std::string function, std::string_view first,
                        std::string_view origin_text) {
  function += "(";
  function += json_string_literal(first);
  function += ",";
  function += json_string_literal(origin_text);
  function += ",";
  function += json_string_literal(build::kAssetOrigin);
  function += ")";
  return function;
}

}  // namespace

std::string page_command_script(std::string_view origin_text, std::string_view command,
                                std::string_view fallback) {
  std::string function = "(function(c,o,b){";
  function += kOwnDocumentsOnly;
  function +=
      "if(window.__kxDesktopBridge){window.dispatchEvent(new "
      "CustomEvent('kx:desktop-command',{detail:c}));}else{";
  function += fallback;
  function += "}})";
  return called_with(std::move(function), command, origin_text);
}

std::string in_app_open_script(std::string_view origin_text, std::string_view path) {
  std::string function = "(function(p,o,b){";
  function += kOwnDocumentsOnly;
  function +=
      "if(window.__kxDesktopBridge){window.dispatchEvent(new "
      "CustomEvent('kx:desktop-open',{detail:p}));}else{location.assign(o+p);}})";
  return called_with(std::move(function), path, origin_text);
}

}  // namespace kx::shell
