#include "common/package_kind.h"

#include "korvexa/build_config.h"

namespace kx::build {

std::string_view package_kind() {
  return kPackageKind.empty() ? std::string_view("unknown") : kPackageKind;
}

bool package_kind_updates_itself(std::string_view kind) {
  return kind == "bundle" || kind == "nsis" || kind == "msi";
}

}  // namespace kx::build
