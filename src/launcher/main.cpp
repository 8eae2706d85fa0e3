#include <cstdio>
#include <string>
#include <string_view>

#include "common/build_identity.h"
#include "korvexa/build_config.h"
#include "launcher/hand_over.h"
#include "launcher/info_option.h"
#include "launcher/shell_module.h"
#include "launcher/update_watch.h"
#include "shell/texts.h"
#include "updates/rollback/update_trial.h"

namespace {

std::string_view failure_reason(kx::launcher::ModuleFailure::Kind kind) {
  switch (kind) {
    case kx::launcher::ModuleFailure::Kind::unloadable:
      return kx::shell::texts::kStartLibraryMissing;
    case kx::launcher::ModuleFailure::Kind::incomplete:
      break;
  }
  return kx::shell::texts::kStartIncomplete;
}

void print(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // First, while this is the only thread: both change the environment.
  kx::UniqueFd trial = kx::updates::take_inherited_pipe(kx::kTrialFdVariable, false);
  kx::UniqueFd health = kx::updates::take_inherited_pipe(kx::kHealthFdVariable, true);
  if (trial) {
    // The old version, after an update: it watches the new one start.
    const kx::launcher::WatchSettings settings{
        .app_id = std::string(kx::build::kAppId),
        .failed_message = std::string(kx::shell::texts::kRestartFailed) + "\n" +
                          std::string(kx::shell::texts::kTechnicalDetails) + ": ",
    };
    return kx::launcher::watch_update(std::move(trial), argc, argv, settings);
  }
  // Answered here, so never a window, nor a word to a running shell.
  switch (kx::launcher::info_option(argc, argv)) {
    case kx::launcher::InfoOption::version:
      print(kx::shell::texts::version_line(kx::build::version()));
      return std::fflush(stdout) == 0 ? 0 : 1;
    case kx::launcher::InfoOption::help:
      print(kx::shell::texts::kUsage);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case kx::launcher::InfoOption::none:
      break;
  }
  const kx::launcher::HandOver request{
      .app_id = std::string(kx::build::kAppId),
      .no_answer_message = std::string(kx::shell::texts::kAlreadyRunningNoAnswer),
  };
  if (auto status = kx::launcher::hand_over_to_running_shell(request, argc, argv)) return *status;
  // Returns only when the shell cannot be loaded.
  const auto failure = kx::launcher::run_shell_module(argc, argv, health.release());
  const std::string text =
      kx::shell::texts::start_failure(failure_reason(failure.kind), failure.detail);
  std::fwrite(text.data(), 1, text.size(), stderr);
  return 1;
}
