#pragma once

// The Windows installer's settings: the `windows` member of the updater
// configuration (updates/updater_config.h), or the product's from the build.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace kx::updates::windows {

enum class InstallMode { BasicUi, Quiet, Passive };

// "basicUi", "quiet" or "passive".
std::optional<InstallMode> parse_install_mode(std::string_view text);

struct InstallerSettings {
  InstallMode install_mode = InstallMode::Passive;
  std::vector<std::string> installer_args;  // appended to the installer's command line
};

// Reads `installMode` and `installerArgs` (or their kebab-case forms) from the
// `windows` member of an updater section; the defaults when it is absent.
// Fails on wrong types, an unknown install mode or a key given in both forms.
Result<InstallerSettings> parse_installer_settings(const nlohmann::json& updater_section);

// The product's: the build's install mode, no extra arguments.
Result<InstallerSettings> product_installer_settings();

}  // namespace kx::updates::windows
