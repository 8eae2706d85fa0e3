#pragma once

#include "common/result.h"
#include "updates/windows/installer_command.h"

namespace kx::updates::windows {

// Starts an installer with exactly the given program and arguments. A Windows
// host implements it with the shell's "open" verb and a normal window; this
// platform has none, since it cannot run Windows installers.
class InstallerLauncher {
 public:
  virtual ~InstallerLauncher() = default;
  virtual Result<void> launch(const InstallerCommand& command) = 0;
};

}  // namespace kx::updates::windows
