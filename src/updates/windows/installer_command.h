#pragma once

// Windows installer command lines for NSIS installers and MSI packages. Pure
// text building, so the rules hold wherever they are built.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updates/windows/installer_settings.h"

namespace kx::updates::windows {

// A program and its arguments as they appear on the command line (already
// quoted where needed); the command line is them joined with single spaces.
struct InstallerCommand {
  std::string program;
  std::vector<std::string> args;

  std::string parameters() const;  // args joined with single spaces
};

// An argument as Windows programs parse it back: unchanged unless it is empty
// or holds a space, tab, "/" or double quote; then it is put in double quotes
// with backslashes before a quote doubled, the quote escaped, and trailing
// backslashes doubled. Quoting a double quote as well keeps a crafted argument
// (say, from a deep link) from adding switches of its own, for programs that
// read their command line by these rules; NSIS installers do not (see
// nsis_command).
std::string quote_windows_argument(std::string_view arg);

// The process arguments as the value of an MSI property inside double quotes:
// each argument quoted as above, joined with spaces, every double quote doubled.
std::string msi_property_value(const std::vector<std::string>& args);

struct InstallerLaunchOptions {
  InstallMode install_mode = InstallMode::Passive;
  std::vector<std::string> installer_args;
  bool relaunch = true;
  std::vector<std::string> process_args;
};

// installer, mode switch, "/UPDATE", then with relaunch "/R" (not for basicUi),
// "/ARGS" and the quoted process arguments, then installerArgs. A process
// argument that holds a double quote is left out.
InstallerCommand nsis_command(const std::string& installer_path,
                              const InstallerLaunchOptions& options);

// msiexec.exe below SYSTEMROOT (or plain "msiexec.exe" without it), "/i",
// the quoted package path, mode switch, "/promptrestart", installerArgs, then
// with relaunch "AUTOLAUNCHAPP=True" and LAUNCHAPPARGS="...".
InstallerCommand msi_command(const std::string& package_path, const InstallerLaunchOptions& options,
                             const std::optional<std::string>& system_root);

}  // namespace kx::updates::windows
