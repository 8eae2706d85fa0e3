#pragma once

// Who is asking for updates: the running version and the platform the package
// must fit. Passed in as values so that other platforms' identities can be
// exercised on this one.

#include <string>
#include <vector>

#include "common/result.h"
#include "updates/semver.h"

namespace kx::updates {

struct UpdaterIdentity {
  Semver current_version;
  std::string target;        // "linux", "windows", ...
  std::string arch;          // "x86_64", "x86", "arm" or "aarch64"
  std::string package_kind;  // "nsis", "msi", ... or "unknown"
};

// The platform keys of a static manifest to look up, in order: with the package
// kind (when known), then without it.
std::vector<std::string> platform_keys(const UpdaterIdentity& identity);

// This build's identity.
Result<UpdaterIdentity> product_identity();

}  // namespace kx::updates
