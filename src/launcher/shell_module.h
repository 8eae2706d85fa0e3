#pragma once

// The shell proper lives in a module beside the launcher, loaded only when
// this process is to become the running shell.

#include <string>

#include "common/result.h"

namespace kx::launcher {

// Where the module of the executable at `executable` is looked for, in order:
// `<dir>/<name>-shell.so` (the build tree, the bundle's bin folder) and
// `<dir>/../lib/korvexa/<name>-shell.so` (an installed package).
std::string module_path_beside(const std::string& executable, bool installed_layout);

// Loads the module and runs its start-up; returns only when it cannot.
Result<void> run_shell_module(int argc, char** argv);

}  // namespace kx::launcher
