#pragma once

// A fuzz target's own folder for what it writes, made once per process under
// TMPDIR. libFuzzer ends without exit handlers, so nothing here removes it:
// run_target.sh gives each run a TMPDIR of its own and removes that.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_check.h"

namespace kx::fuzz {

inline std::filesystem::path make_sandbox(const std::string& prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  KX_FUZZ_CHECK(mkdtemp(tmpl.data()) != nullptr);
  return tmpl;
}

}  // namespace kx::fuzz
