#include "lib/page_scripts.h"

#include <nlohmann/json.hpp>

namespace kx {

std::string json_string_literal(std::string_view text) {
  // Without ensure_ascii the serialiser escapes exactly the quotation mark, the
  // backslash and the C0 controls; U+007F, U+2028, "/" and every other
  // character stay as they are. The replacing error handler never throws.
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
}

std::string page_command_script(std::string_view command, std::string_view fallback) {
  std::string script =
      "(function(c){if(window.__kxDesktopBridge){window.dispatchEvent(new "
      "CustomEvent('kx:desktop-command',{detail:c}));}else{";
  script += fallback;
  script += "}})(";
  script += json_string_literal(command);
  script += ")";
  return script;
}

std::string in_app_open_script(std::string_view origin_text, std::string_view path) {
  std::string script =
      "(function(p,o){if(window.__kxDesktopBridge){window.dispatchEvent(new "
      "CustomEvent('kx:desktop-open',{detail:p}));}else{location.assign(o+p);}})(";
  script += json_string_literal(path);
  script += ",";
  script += json_string_literal(origin_text);
  script += ")";
  return script;
}

}  // namespace kx
