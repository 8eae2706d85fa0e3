// Prints the package kind this executable carries: the reading side of the
// marker that packaging writes (see packaging/linux/set-package-kind).
#include <cstdio>
#include <string>

#include "common/package_kind.h"

int main() {
  std::printf("%s\n", std::string(kx::build::package_kind()).c_str());
  return 0;
}
