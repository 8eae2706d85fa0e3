#pragma once

// Unpacking an update archive held in memory into a folder, under the rules of
// archive_rules.h. One piece of code for the Windows installer ZIP and the
// Linux bundle, so a fault mended in one is mended in both.

#include <array>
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

// A regular file as its archive entry holds it: what must be on disk once the
// entry is written.
struct UnpackedFile {
  std::filesystem::path path;  // relative to the folder unpacked into
  std::uint64_t size = 0;
  std::array<std::uint8_t, 32> sha256{};
};

// Unpacks `archive` into `folder`, which must exist and should be empty. Any
// write the system refuses or cuts short (a full disk, a file size limit)
// fails the unpack. On failure, what was written so far stays for the caller
// to remove. Returns the regular files written, in archive order.
Result<std::vector<UnpackedFile>> unpack_archive(std::span<const std::uint8_t> archive,
                                                 const std::filesystem::path& folder,
                                                 const UnpackRules& rules);

// Reads every file back from the open folder `folder_fd` and compares it with
// its entry: a regular file, of its size, with its digest. Meant for after the
// files were flushed, so what is compared is what the disk holds.
Result<void> check_unpacked(int folder_fd, const std::vector<UnpackedFile>& files);

// What unpacking `archive` will take on disk, from a walk over its entry
// headers that writes nothing: the sum of the declared file sizes, each
// rounded up to whole blocks, and a block for every entry. Fails like
// unpack_archive on more entries or bytes than `limits` allow, so the walk is
// bounded too.
Result<std::uint64_t> unpacked_disk_size(std::span<const std::uint8_t> archive,
                                         ArchiveFormat format, const ArchiveLimits& limits);

}  // namespace kx::updates
