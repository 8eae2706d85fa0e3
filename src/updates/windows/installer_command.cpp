/*
 * Turns installer launch options into Windows command lines for NSIS installers and msiexec. The
 * mode switches come from nsis_switch and msiexec_switch. Process arguments pass through
 * quote_windows_argument, and for MSI also through msi_property_value. parameters joins the
 * finished arguments with single spaces.
 */
#include "updates/windows/installer_command.h"

namespace kx::updates::windows {
namespace {

std::optional<std::string_view> nsis_switch(InstallMode mode) {
  switch (mode) {
    case InstallMode::BasicUi:
      return std::nullopt;
    case InstallMode::Quiet:
      return "/S";
    case InstallMode::Passive:
      return "/P";
  }
  // Reached only for a value outside the three enumerators.
  return std::nullopt;
}

std::string_view msiexec_switch(InstallMode mode) {
  switch (mode) {
    case InstallMode::BasicUi:
      return "/qb+";
    case InstallMode::Quiet:
      return "/quiet";
    case InstallMode::Passive:
      return "/passive";
  }
  // Reached only for a value outside the three enumerators; it falls back to passive.
  return "/passive";
}

}  // namespace

std::string InstallerCommand::parameters() const {
  std::string out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) out += ' ';
    out += args[i];
  }
  return out;
}

std::string quote_windows_argument(std::string_view arg) {
  // A "/" forces quoting as well, so /S comes out as "/S" in double quotes.
  if (!arg.empty() && arg.find_first_of(" \t/\"") == std::string_view::npos) {
    return std::string(arg);
  }
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      // Backslashes are counted instead of copied, because their meaning depends on what follows:
      // before a quote each one must be doubled, and elsewhere they stay literal.
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // For example, a\"b has one backslash before the quote. It becomes three backslashes and
      // then the quote, so the result is "a\\\"b".
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

std::string msi_property_value(const std::vector<std::string>& args) {
  std::string out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) out += ' ';
    for (char c : quote_windows_argument(args[i])) {
      // For example, a b is quoted to "a b", and then every quote is doubled, giving ""a b""
      // inside the property's own quotes.
      if (c == '"') out += '"';
      out += c;
    }
  }
  return out;
}

InstallerCommand nsis_command(const std::string& installer_path,
                              const InstallerLaunchOptions& options) {
  InstallerCommand command{installer_path, {}};
  auto& args = command.args;
  if (auto mode = nsis_switch(options.install_mode)) args.emplace_back(*mode);
  args.emplace_back("/UPDATE");
  if (options.relaunch) {
    // /R is left out in basic UI mode.
    if (options.install_mode != InstallMode::BasicUi) args.emplace_back("/R");
    args.emplace_back("/ARGS");
    // An NSIS installer splits its own command line without honouring
    // backslash escapes, so no quoting keeps a double quote inside one
    // argument: `x" /S y` would end the quoted text early and hand the
    // installer a switch of the caller's choosing. Such arguments are dropped.
    for (const auto& arg : options.process_args) {
      if (arg.find('"') != std::string::npos) continue;
      args.push_back(quote_windows_argument(arg));
    }
  }
  args.insert(args.end(), options.installer_args.begin(), options.installer_args.end());
  return command;
}

InstallerCommand msi_command(const std::string& package_path, const InstallerLaunchOptions& options,
                             const std::optional<std::string>& system_root) {
  InstallerCommand command;
  if (system_root) {
    std::string root = *system_root;
    // A root without a trailing separator gets a backslash: C:\Windows gives
    // C:\Windows\System32\msiexec.exe.
    if (!root.empty() && root.back() != '\\' && root.back() != '/') root += '\\';
    command.program = root + "System32\\msiexec.exe";
  } else {
    command.program = "msiexec.exe";
  }
  auto& args = command.args;
  args.emplace_back("/i");
  args.push_back("\"" + package_path + "\"");
  args.emplace_back(msiexec_switch(options.install_mode));
  args.emplace_back("/promptrestart");
  // Unlike in nsis_command, the installer arguments come before the relaunch properties here.
  args.insert(args.end(), options.installer_args.begin(), options.installer_args.end());
  if (options.relaunch) {
    args.emplace_back("AUTOLAUNCHAPP=True");
    args.push_back("LAUNCHAPPARGS=\"" + msi_property_value(options.process_args) + "\"");
  }
  return command;
}

}  // namespace kx::updates::windows
