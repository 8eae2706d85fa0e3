#pragma once

// The shell proper lives in a module beside the launcher, loaded only when
// this process is to become the running shell.

#include <string>

namespace kx::launcher {

// Where the module of the executable at `executable` is looked for, in order:
// `<dir>/<name>-shell.so` (the build tree, the bundle's bin folder) and
// `<dir>/../lib/korvexa/<name>-shell.so` (an installed package).
std::string module_path_beside(const std::string& executable, bool installed_layout);

// Why the module did not run, and the technical detail for a bug report.
struct ModuleFailure {
  enum class Kind {
    incomplete,  // no module, or a file that is no shell module: the install is damaged
    unloadable,  // the module is there, but a library it needs is missing or does not fit
  };
  Kind kind = Kind::incomplete;
  std::string detail;
};

// Loads the module and runs its start-up, handing it `health_fd` (a new
// version's health pipe, or -1); returns only when it cannot.
ModuleFailure run_shell_module(int argc, char** argv, int health_fd);

}  // namespace kx::launcher
