#pragma once

// Installing a downloaded, verified package. A Linux bundle replaces the
// installed bundle in place and returns; the flow then restarts the shell.
// Every other package is written out (or unpacked), its installer started, and
// the process ended.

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
  // How this executable was packaged (kx::build::package_kind()). "bundle" is
  // installed in place; any other kind goes to an installer.
  std::string package_kind;
  // The running executable; for a bundle, `<installed folder>/bin/korvexa`.
  std::filesystem::path executable;
  // Test-only: the named steps of an in-place install (bundle_install.h).
  std::function<void(std::string_view step)> at_bundle_step;
};

// The hooks of this build: no launcher, the real environment, exit and temp
// folder, this build's package kind, and the executable from /proc/self/exe.
InstallHooks platform_install_hooks(std::function<void()> before_exit);

// Verifies the package again, then:
// - package kind "bundle": the package must be a gzip-compressed bundle; it
//   replaces the bundle the executable belongs to (install_bundle) and the call
//   returns success without calling before_exit or ending the process;
// - otherwise: writes it into a new private folder
//   `<name>-<version>-updater-XXXXXX` under the temporary folder, calls
//   before_exit, starts the installer and ends the process with status 0.
//   Returns only on failure (or when exit_process returns, as in tests).
Result<void> install_update(const UpdateOffer& offer, std::span<const std::uint8_t> package,
                            const InstallHooks& hooks);

}  // namespace kx::updates
