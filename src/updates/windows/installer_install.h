#pragma once

// Installing a downloaded, verified package on Windows: it is written out (or
// unpacked), its installer started, and the process ended.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "updates/update_offer.h"
#include "updates/windows/installer_launcher.h"
#include "updates/windows/installer_settings.h"

namespace kx::updates::windows {

struct InstallerHooks {
  // Starts the installer (a Windows host: the shell's "open" verb).
  InstallerLauncher& launcher;
  // The host's clean-up before exit; runs right before the installer starts.
  std::function<void()> before_exit;
  // Ends the process; in the product it does not return.
  std::function<void(int)> exit_process;
  // Reads an environment variable (SYSTEMROOT for msiexec).
  std::function<std::optional<std::string>(std::string_view)> read_env;
  // The system's temporary folder.
  std::filesystem::path temp_folder;
  // Names the installer's files and their folder.
  std::string app_name = {};
  // The arguments the shell was started with, without the program path: an
  // installer that starts the new version hands them on.
  std::vector<std::string> process_args = {};
  bool relaunch = true;
};

// The hooks of a running process: `launcher`, `before_exit`, its name and
// arguments, and the real environment, exit and temporary folder.
InstallerHooks process_installer_hooks(InstallerLauncher& launcher,
                                       std::function<void()> before_exit, std::string app_name,
                                       std::vector<std::string> process_args);

// Verifies the package again, writes it into a new private folder
// `<name>-<version>-updater-XXXXXX` under the temporary folder (an NSIS
// installer or MSI package as it is, a ZIP archive unpacked), calls
// before_exit, starts the installer with `settings` and ends the process with
// status 0. Returns only on failure (or when exit_process returns, as in tests).
Result<void> install_with_installer(const UpdateOffer& offer, const InstallerSettings& settings,
                                    std::span<const std::uint8_t> package,
                                    const InstallerHooks& hooks);

}  // namespace kx::updates::windows
