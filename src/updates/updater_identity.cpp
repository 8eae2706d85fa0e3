/*
 * Derives the platform keys used to search a static manifest, and builds this build's identity
 * from values fixed at build time.
 */
#include "updates/updater_identity.h"

#include "common/build_identity.h"
#include "common/package_kind.h"
#include "korvexa/build_config.h"

namespace kx::updates {

// For example, target "windows", arch "x86_64" and kind "nsis" give "windows-x86_64-nsis" and then
// "windows-x86_64". An empty or "unknown" kind gives only "windows-x86_64".
std::vector<std::string> platform_keys(const UpdaterIdentity& identity) {
  std::string base = identity.target + "-" + identity.arch;
  std::vector<std::string> keys;
  if (!identity.package_kind.empty() && identity.package_kind != "unknown") {
    keys.push_back(base + "-" + identity.package_kind);
  }
  keys.push_back(std::move(base));
  return keys;
}

Result<UpdaterIdentity> product_identity() {
  auto version = parse_semver(build::version());
  // A build version outside strict semantic-version syntax, such as one with a leading "v", makes
  // the identity fail.
  if (!version) return fail("the application version is not a semantic version");
  return UpdaterIdentity{
      .current_version = std::move(*version),
      .target = std::string(build::kUpdateTarget),
      .arch = std::string(build::kUpdateArch),
      .package_kind = std::string(build::package_kind()),
  };
}

}  // namespace kx::updates
