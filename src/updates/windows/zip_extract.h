#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "common/result.h"
#include "updates/archive_rules.h"

namespace kx::updates::windows {

// Unpacks a ZIP archive held in memory into `folder` (which must exist).
// Only directories and regular files are written; links and special files are
// skipped. The whole extraction fails on an entry with an absolute path or a
// ".." component, one that would be written through a symlink, a name given
// twice, a name used both as a file and as a folder, or sizes over `limits`.
// Folders always let their owner in, so the update folder can be removed.
// Returns the regular files written, relative to `folder`, in archive order.
Result<std::vector<std::filesystem::path>> extract_zip(std::span<const std::uint8_t> archive,
                                                       const std::filesystem::path& folder,
                                                       const ArchiveLimits& limits = {});

}  // namespace kx::updates::windows
