#pragma once

// Installing a downloaded, verified package: write it out (or unpack it), then
// start its installer and end the process.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "updates/installer_launcher.h"
#include "updates/update_offer.h"

namespace kx::updates {

struct InstallHooks {
  // Null where installers cannot be started (this platform): install fails.
  InstallerLauncher* launcher = nullptr;
  // The host's clean-up before exit; runs right before the installer starts.
  std::function<void()> before_exit;
  // Ends the process; in the product it does not return.
  std::function<void(int)> exit_process;
  // Reads an environment variable (SYSTEMROOT for msiexec).
  std::function<std::optional<std::string>(std::string_view)> read_env;
  // The system's temporary folder.
  std::filesystem::path temp_folder;
};

// The hooks of this build: no launcher, the real environment, exit and temp folder.
InstallHooks platform_install_hooks(std::function<void()> before_exit);

// Verifies the package again, writes it into a new private folder
// `<name>-<version>-updater-XXXXXX` under the temporary folder, calls
// before_exit, starts the installer and ends the process with status 0.
// Returns only on failure (or when exit_process returns, as in tests).
Result<void> install_update(const UpdateOffer& offer, std::span<const std::uint8_t> package,
                            const InstallHooks& hooks);

}  // namespace kx::updates
