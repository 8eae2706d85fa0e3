#include "updates/install.h"

#include <cstdlib>
#include <string_view>

#include "common/package_kind.h"
#include "common/running_executable.h"
#include "updates/bundle_install.h"
#include "updates/minisign.h"
#include "updates/package_digest.h"

namespace kx::updates {

InstallHooks platform_install_hooks() {
  return InstallHooks{
      .package_kind = std::string(build::package_kind()),
      .executable = running_executable(),
      .at_bundle_step = {},
      .keep_old = true,
  };
}

std::filesystem::path download_folder() {
  std::error_code ec;
  for (const char* name : {"XDG_CACHE_HOME", "HOME"}) {
    const char* value = std::getenv(name);
    if (!value || value[0] != '/') continue;
    std::filesystem::path folder(value);
    if (std::string_view(name) == "HOME") folder /= ".cache";
    if (std::filesystem::is_directory(folder, ec)) return folder;
  }
  auto temp = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : temp;
}

Result<InstalledUpdate> install_update(const UpdateOffer& offer,
                                       std::span<const std::uint8_t> package,
                                       const InstallHooks& hooks) {
  // The download checked these bytes already, so the user is never asked to
  // restart for a package that will be refused. This is the check the install
  // stands on: it takes the bytes from whichever caller, and a download's
  // dropped pages come back from the file, not from what was checked.
  auto verified = verify_package(package, offer.signature, offer.pubkey,
                                 {offer.version, offer.require_signed_version});
  if (!verified) return fail("package verification failed: " + verified.error());
  if (hooks.package_kind != "bundle") return fail("installing is not supported on this platform");

  auto folder = bundle_folder_of(hooks.executable);
  if (!folder) return fail(folder.error());
  BundleInstallOptions options;
  options.at_step = hooks.at_bundle_step;
  options.keep_old = hooks.keep_old;
  auto installed = install_bundle(package, *folder, options);
  if (!installed) return fail(installed.error());
  return InstalledUpdate{.trial = UpdateTrial{.folder = installed->folder,
                                              .kept_name = std::move(installed->kept.name),
                                              .package_digest = package_digest(package),
                                              .version = offer.version},
                         .kept_lock = std::move(installed->kept.lock)};
}

}  // namespace kx::updates
