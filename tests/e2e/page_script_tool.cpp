// Prints the script the shell runs in the page for one page command or one
// in-app open, so an end-to-end test can run exactly that text in a real web
// view, whatever it carries (the shell's own callers cannot reach every text:
// no in-app path may hold a backslash, for one).
//
//   kx-e2e-page-script command ORIGIN_TEXT ID FALLBACK
//   kx-e2e-page-script open ORIGIN_TEXT PATH

#include <cstdio>
#include <string>
#include <string_view>

#include "shell/page/page_scripts.h"

int main(int argc, char** argv) {
  const std::string_view kind = argc > 1 ? argv[1] : "";
  if ((kind == "command" && argc != 5) || (kind != "command" && argc != 4)) {
    std::fputs(
        "usage: kx-e2e-page-script command ORIGIN_TEXT ID FALLBACK | open ORIGIN_TEXT PATH\n",
        stderr);
    return 2;
  }
  std::string script;
  if (kind == "command") {
    script = kx::shell::page_command_script(argv[2], argv[3], argv[4]);
  } else if (kind == "open") {
    script = kx::shell::in_app_open_script(argv[2], argv[3]);
  } else {
    std::fprintf(stderr, "unknown script kind: %s\n", argv[1]);
    return 2;
  }
  std::fwrite(script.data(), 1, script.size(), stdout);
  return 0;
}
