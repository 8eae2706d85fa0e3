#pragma once

// The update server's manifest: reading, validating and choosing the package.

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "common/result.h"
#include "updates/semver.h"
#include "updates/strict_json.h"
#include "updates/updater_identity.h"

namespace kx::updates {

struct PackageRef {
  std::string url;  // serialised, already checked to parse as a URL
  std::string signature;
};

struct Manifest {
  Semver version;  // leading "v"s removed
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;  // RFC 3339
  // The static form (`platforms`) wins; otherwise the dynamic form's package.
  std::optional<std::map<std::string, PackageRef>> platforms;
  std::optional<PackageRef> package;
};

// Validates parsed JSON as a manifest. Any error means "invalid manifest".
Result<Manifest> read_manifest(StrictJson parsed);

// The package for this platform: for the static form the first present key of
// platform_keys(identity); for the dynamic form the manifest's own package.
Result<PackageRef> choose_package(const Manifest& manifest, const UpdaterIdentity& identity);

}  // namespace kx::updates
