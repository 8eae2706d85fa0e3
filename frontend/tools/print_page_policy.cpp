// Prints the page security policy the host sends with a built-in file, so
// scripts that serve the splash page outside the shell apply the same one.
//
//   print_page_policy <path> <app origin>
#include <iostream>

#include "host/builtin_pages.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: print_page_policy <path> <app origin>\n";
    return 2;
  }
  std::cout << kx::host::page_security_policy(argv[1], argv[2]) << '\n';
  return 0;
}
