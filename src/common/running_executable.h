#pragma once

// The file of the program that is running, read from the kernel: what a
// restart starts again, where the shell module and the installed bundle are
// found. Read before an install can move the file.

#include <filesystem>
#include <system_error>

namespace kx {

// Empty when the kernel cannot say (no /proc).
inline std::filesystem::path running_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

}  // namespace kx
