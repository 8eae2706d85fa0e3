#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "common/result.h"

namespace kx::updates {

// Unpacks a ZIP archive held in memory into `folder` (which must exist).
// Only directories and regular files are written; links and special files are
// skipped. An entry with an absolute path or a ".." component, or one that
// would be written through a symlink, fails the whole extraction.
// Returns the regular files written, relative to `folder`, in archive order.
Result<std::vector<std::filesystem::path>> extract_zip(std::span<const std::uint8_t> archive,
                                                       const std::filesystem::path& folder);

}  // namespace kx::updates
