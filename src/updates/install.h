#pragma once

// Installing a downloaded, verified package on this platform: a Linux bundle
// replaces the installed bundle in place and returns; the flow then restarts
// the shell. A package that needs its installer started and the process ended
// is the Windows installer's (updates/windows/installer_install.h), which the
// Linux shell does not link.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/unique_fd.h"
#include "updates/rollback/update_trial.h"
#include "updates/update_offer.h"

namespace kx::updates {

struct InstallHooks {
  // How this executable was packaged (kx::build::package_kind()). Only a
  // "bundle" installs its updates itself here.
  std::string package_kind;
  // The running executable; for a bundle, `<installed folder>/bin/korvexa`.
  std::filesystem::path executable;
  // Test-only: the named steps of an in-place install (bundle_install.h).
  std::function<void(std::string_view step)> at_bundle_step;
  // Keep the old bundle until the new version has shown that it starts.
  bool keep_old = false;
};

// An update in place, done: what the new version's trial needs. The lock
// keeps the old bundle from being taken for a leftover while it is needed.
struct InstalledUpdate {
  UpdateTrial trial;
  UniqueFd kept_lock;
};

// The hooks of this build: its package kind, the executable from
// /proc/self/exe, and the old bundle kept for a trial.
InstallHooks platform_install_hooks();

// Where a package is downloaded: the user's cache folder ($XDG_CACHE_HOME,
// else ~/.cache) when it exists, else the system's temporary folder. On disk
// and the user's own, whether or not the install folder can be written.
std::filesystem::path download_folder();

// Verifies the package again; then, for package kind "bundle", the package
// must be a gzip-compressed bundle and replaces the bundle the executable
// belongs to (install_bundle). Any other kind fails: installers cannot be
// started on this platform. A bundle whose program cannot start fails with
// kUnstartableBundle (bundle_install.h) before anything is exchanged.
Result<InstalledUpdate> install_update(const UpdateOffer& offer,
                                       std::span<const std::uint8_t> package,
                                       const InstallHooks& hooks);

}  // namespace kx::updates
