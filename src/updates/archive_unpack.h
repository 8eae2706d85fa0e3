#pragma once

// Unpacking an update archive held in memory into a folder, under the rules of
// archive_rules.h. One piece of code for the Windows installer ZIP and the
// Linux bundle, so a fault mended in one is mended in both.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include "common/result.h"
#include "updates/archive_rules.h"

namespace kx::updates {

enum class ArchiveFormat {
  Zip,      // a Windows installer archive
  GzipTar,  // a Linux bundle
};

struct UnpackRules {
  ArchiveFormat format = ArchiveFormat::Zip;
  // Symbolic links whose target stays inside are unpacked, and any other kind
  // of entry (hard link, device, pipe) refuses the archive. Without it, links
  // and special entries are passed over: an installer archive has no use for
  // them, and its names still count (nothing may be written through them).
  bool links = false;
  // Every entry lies in one top folder, whose contents become the target
  // folder's own; the top folder's name is free.
  bool single_top_folder = false;
  ArchiveLimits limits;
  // Runs after each entry is written (a test stops the process there).
  std::function<void()> after_entry;
};

// Unpacks `archive` into `folder`, which must exist and should be empty. On
// failure, what was written so far stays for the caller to remove. Returns the
// regular files written, relative to `folder`, in archive order.
Result<std::vector<std::filesystem::path>> unpack_archive(std::span<const std::uint8_t> archive,
                                                          const std::filesystem::path& folder,
                                                          const UnpackRules& rules);

}  // namespace kx::updates
