// Prints the page security policy the host sends with a built-in file (for
// the build's public origin), so scripts that serve the splash page outside
// the shell apply the same one.
//
//   print_page_policy <path> <app origin>
#include <iostream>

#include "host/rules/builtin_pages.h"
#include "korvexa/build_config.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: print_page_policy <path> <app origin>\n";
    return 2;
  }
  std::cout << kx::host::page_security_policy(argv[1], argv[2], kx::build::kPublicOrigin) << '\n';
  return 0;
}
