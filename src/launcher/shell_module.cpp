/*
 * Finds the shell module beside the running executable, trying the build-tree path before the
 * installed one, loads it with dlopen and calls its entry point with the arguments and the health
 * descriptor. Each way of not running the shell is reported as a ModuleFailure carrying a detail
 * line.
 */
#include "launcher/shell_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "common/running_executable.h"

namespace kx::launcher {
namespace {

using ShellMain = int (*)(int, char**, int);
constexpr const char* kEntryPoint = "korvexa_shell_main";

}  // namespace

std::string module_path_beside(const std::string& executable, bool installed_layout) {
  const std::filesystem::path exe(executable);
  const std::string file = exe.filename().string() + "-shell.so";
  // E.g. /usr/bin/korvexa gives /usr/bin/../lib/korvexa/korvexa-shell.so; the module's name
  // follows the executable's file name.
  if (installed_layout) return (exe.parent_path() / ".." / "lib" / "korvexa" / file).string();
  return (exe.parent_path() / file).string();
}

ModuleFailure run_shell_module(int argc, char** argv, int health_fd) {
  using enum ModuleFailure::Kind;
  const std::string executable = running_executable().string();
  if (executable.empty()) return {incomplete, "cannot find the running executable"};
  std::string tried;
  for (bool installed : {false, true}) {
    const std::string path = module_path_beside(executable, installed);
    if (access(path.c_str(), F_OK) != 0) {
      // Paths that were not found are collected, comma separated, for the final message.
      tried += (tried.empty() ? "" : ", ") + path;
      continue;
    }
    // Bound at once: a missing symbol should stop the start here, not halfway.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return {unloadable, std::string("cannot load the shell: ") + dlerror()};
    auto entry = reinterpret_cast<ShellMain>(dlsym(module, kEntryPoint));
    if (!entry) return {incomplete, "the shell module has no entry point: " + path};
    entry(argc, argv, health_fd);
    // Reached only if the entry point comes back, which is reported as incomplete.
    return {incomplete, "the shell returned"};
  }
  return {incomplete, "cannot find the shell module (" + tried + ")"};
}

}  // namespace kx::launcher
