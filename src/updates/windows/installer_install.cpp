/*
 * Installs an update package by checking its signature again, detecting whether it is an NSIS
 * executable, an MSI package or a ZIP archive, and writing it into a fresh private folder under
 * the hooks' temporary folder. A ZIP is unpacked there, and its first top-level .exe or .msi
 * becomes the installer. The matching command is built from the settings and hooks. Then
 * before_exit runs, the launcher starts the command and exit_process ends the process.
 * process_installer_hooks fills the hooks with the real environment, std::exit and the system
 * temporary folder.
 */
#include "updates/windows/installer_install.h"

#include <cstdlib>

#include "updates/minisign.h"
#include "updates/private_folder.h"
#include "updates/windows/package_format.h"
#include "updates/windows/zip_extract.h"

namespace kx::updates::windows {
namespace {

// Says which command builder to use and gives the absolute path of the file to run. For a ZIP the
// format comes from the found file's extension, so it is never Zip here.
struct Installer {
  PackageFormat format;  // Nsis or Msi
  std::filesystem::path path;
};

// The first top-level file of the unpacked archive ending in ".exe" or ".msi".
std::optional<Installer> find_installer(const std::vector<std::filesystem::path>& files,
                                        const std::filesystem::path& folder) {
  for (const auto& file : files) {
    // Entries inside subfolders are passed over, so "setup.exe" counts but "bin/setup.exe" does
    // not. When both an .exe and an .msi lie at the top level, whichever comes first in archive
    // order wins.
    if (file.has_parent_path()) continue;
    if (file.extension() == ".exe") return Installer{PackageFormat::Nsis, folder / file};
    if (file.extension() == ".msi") return Installer{PackageFormat::Msi, folder / file};
  }
  return std::nullopt;
}

Result<Installer> write_package(const UpdateOffer& offer, const std::string& app_name,
                                PackageFormat format, std::span<const std::uint8_t> package,
                                const std::filesystem::path& folder) {
  // For app "app" and version "2.0" the stem is "app-2.0-installer", which gives
  // "app-2.0-installer.exe" or "app-2.0-installer.msi".
  const std::string stem = app_name + "-" + offer.version + "-installer";
  switch (format) {
    case PackageFormat::Nsis:
    case PackageFormat::Msi: {
      auto path =
          write_new_file(folder, stem + (format == PackageFormat::Nsis ? ".exe" : ".msi"), package);
      if (!path) return fail(path.error());
      return Installer{format, std::move(*path)};
    }
    case PackageFormat::Zip: {
      // The archive is unpacked with the default limits, and the installer must then sit at its
      // top level.
      auto files = extract_zip(package, folder);
      if (!files) return fail(files.error());
      auto installer = find_installer(*files, folder);
      if (!installer) return fail("the ZIP archive holds no .exe or .msi installer");
      return std::move(*installer);
    }
  }
  // Reached only for a value outside the three enumerators, since every case above returns.
  return fail("invalid package format");
}

}  // namespace

InstallerHooks process_installer_hooks(InstallerLauncher& launcher,
                                       std::function<void()> before_exit, std::string app_name,
                                       std::vector<std::string> process_args) {
  std::error_code ec;
  // The error_code overload reports failure in ec instead of throwing, and on failure "/tmp" is
  // used below.
  auto temp = std::filesystem::temp_directory_path(ec);
  return InstallerHooks{
      .launcher = launcher,
      .before_exit = std::move(before_exit),
      .exit_process = [](int status) { std::exit(status); },
      .read_env = [](std::string_view name) -> std::optional<std::string> {
        // getenv needs a null-terminated name, hence the temporary std::string. An unset variable
        // gives nullopt.
        const char* value = std::getenv(std::string(name).c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
      },
      .temp_folder = ec ? std::filesystem::path("/tmp") : temp,
      .app_name = std::move(app_name),
      .process_args = std::move(process_args),
  };
}

Result<void> install_with_installer(const UpdateOffer& offer, const InstallerSettings& settings,
                                    std::span<const std::uint8_t> package,
                                    const InstallerHooks& hooks) {
  // The offer's signature and key are checked again here, before any byte of the package reaches
  // disk.
  auto verified = verify_package(package, offer.signature, offer.pubkey,
                                 {offer.version, offer.require_signed_version});
  if (!verified) return fail("package verification failed: " + verified.error());

  auto format = detect_package_format(package);
  if (!format) return fail("invalid package format");

  // The prefix carries the app name and version, e.g. "app-2.0-updater-", followed by whatever
  // create_private_folder appends.
  auto folder =
      create_private_folder(hooks.temp_folder, hooks.app_name + "-" + offer.version + "-updater-");
  if (!folder) return fail(folder.error());
  // keep() is called only after a successful launch, so every failure return below happens before
  // it.
  FolderCleanup cleanup(*folder);

  auto installer = write_package(offer, hooks.app_name, *format, package, *folder);
  if (!installer) return fail(installer.error());

  InstallerLaunchOptions options{
      .install_mode = settings.install_mode,
      .installer_args = settings.installer_args,
      .relaunch = hooks.relaunch,
      .process_args = hooks.process_args,
  };
  // NSIS and MSI installers take different command lines. msi_command also receives SYSTEMROOT
  // when read_env is set, and nullopt otherwise.
  InstallerCommand command =
      installer->format == PackageFormat::Nsis
          ? nsis_command(installer->path.string(), options)
          : msi_command(installer->path.string(), options,
                        hooks.read_env ? hooks.read_env("SYSTEMROOT") : std::nullopt);

  // before_exit runs before the launch, so it has already run even when the launch then fails.
  if (hooks.before_exit) hooks.before_exit();
  auto launched = hooks.launcher.launch(command);
  if (!launched) return fail("the installer could not be started: " + launched.error());
  // The installer runs from the folder.
  cleanup.keep();
  // An empty exit_process is skipped, and the function then returns success.
  if (hooks.exit_process) hooks.exit_process(0);
  return {};
}

}  // namespace kx::updates::windows
