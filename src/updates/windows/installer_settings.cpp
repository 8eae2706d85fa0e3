/*
 * Turns the `windows` member of an updater section into InstallerSettings, or builds the product's
 * settings from the build-time install mode. Each key is looked up under both spellings through
 * find_setting. Any wrong type, unknown mode or duplicated key fails the whole parse.
 */
#include "updates/windows/installer_settings.h"

#include <nlohmann/json.hpp>

#include "korvexa/build_config.h"
#include "updates/windows/settings_members.h"

namespace kx::updates::windows {

using nlohmann::json;

// Matching is exact and case-sensitive, so "Quiet" or "basic-ui" gives nullopt.
std::optional<InstallMode> parse_install_mode(std::string_view text) {
  if (text == "basicUi") return InstallMode::BasicUi;
  if (text == "quiet") return InstallMode::Quiet;
  if (text == "passive") return InstallMode::Passive;
  return std::nullopt;
}

Result<InstallerSettings> parse_installer_settings(const json& section) {
  if (!section.is_object()) return fail("the updater configuration is not an object");
  InstallerSettings settings;
  auto windows = section.find("windows");
  // Without a windows member the defaults stand: Passive mode and no extra arguments.
  if (windows == section.end()) return settings;
  if (!windows->is_object()) return fail("updater setting windows is not an object");

  auto mode = find_setting(*windows, "installMode", "install-mode");
  if (!mode) return fail(mode.error());
  // A null pointer means neither spelling was present, which leaves the default mode in place.
  if (*mode) {
    if (!(*mode)->is_string()) return fail("installMode is not a text");
    auto parsed = parse_install_mode((*mode)->get<std::string>());
    if (!parsed) return fail("unknown installMode: " + (*mode)->get<std::string>());
    settings.install_mode = *parsed;
  }
  auto args = find_setting(*windows, "installerArgs", "installer-args");
  if (!args) return fail(args.error());
  if (*args) {
    auto list = read_string_list(**args, "installerArgs");
    if (!list) return fail(list.error());
    settings.installer_args = std::move(*list);
  }
  return settings;
}

Result<InstallerSettings> product_installer_settings() {
  // A build constant that names no known mode is reported as a failure, not replaced by a default.
  auto mode = parse_install_mode(build::kUpdateInstallMode);
  if (!mode) return fail("unknown installMode: " + std::string(build::kUpdateInstallMode));
  return InstallerSettings{.install_mode = *mode, .installer_args = {}};
}

}  // namespace kx::updates::windows
