/*
 * Hands this start to a running shell when one takes it; otherwise it loads the shell module, and
 * if that returns it prints the failure and exits with 1.
 */
#include <cstdio>
#include <string>

#include "korvexa/build_config.h"
#include "launcher/hand_over.h"
#include "launcher/shell_module.h"
#include "shell/texts.h"

int main(int argc, char** argv) {
  const kx::launcher::HandOver request{
      .app_id = std::string(kx::build::kAppId),
      .no_answer_message = std::string(kx::texts::kAlreadyRunningNoAnswer),
  };
  // A status from the running shell becomes this process's exit status.
  if (auto status = kx::launcher::hand_over_to_running_shell(request, argc, argv)) return *status;
  // Returns only when the shell cannot be loaded.
  const auto ran = kx::launcher::run_shell_module(argc, argv);
  std::fprintf(stderr, "%s: %s\n", std::string(kx::texts::kStartFailed).c_str(),
               ran.error().c_str());
  return 1;
}
