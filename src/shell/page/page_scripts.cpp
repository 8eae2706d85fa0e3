#include "shell/page/page_scripts.h"

#include <nlohmann/json.hpp>

#include "korvexa/build_config.h"

namespace kx {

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

}  // namespace

std::string page_command_script(std::string_view origin_text, std::string_view command,
                                std::string_view fallback) {
  std::string script = "(function(c,o,b){";
  script += kOwnDocumentsOnly;
  script +=
      "if(window.__kxDesktopBridge){window.dispatchEvent(new "
      "CustomEvent('kx:desktop-command',{detail:c}));}else{";
  script += fallback;
  script += "}})(";
  script += json_string_literal(command);
  script += ",";
  script += json_string_literal(origin_text);
  script += ",";
  script += json_string_literal(build::kAssetOrigin);
  script += ")";
  return script;
}

std::string in_app_open_script(std::string_view origin_text, std::string_view path) {
  std::string script = "(function(p,o,b){";
  script += kOwnDocumentsOnly;
  script +=
      "if(window.__kxDesktopBridge){window.dispatchEvent(new "
      "CustomEvent('kx:desktop-open',{detail:p}));}else{location.assign(o+p);}})(";
  script += json_string_literal(path);
  script += ",";
  script += json_string_literal(origin_text);
  script += ",";
  script += json_string_literal(build::kAssetOrigin);
  script += ")";
  return script;
}

}  // namespace kx
