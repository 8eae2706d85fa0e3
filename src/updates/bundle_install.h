#pragma once

// Installing an update of the self-contained Linux bundle in place: the new
// bundle is unpacked beside the installed one, and the two folders trade
// places in one step, so the installed folder always holds one whole bundle.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/unique_fd.h"
#include "updates/archive_rules.h"
#include "updates/rollback/bundle_folders.h"

namespace kx::updates {

struct BundleInstallOptions {
  ArchiveLimits limits;
  // Test-only: called at the named steps of the install ("sibling-created",
  // "entry-written" after each entry, "unpacked", "synced", "exchanged",
  // then "old-removed" or "old-kept"), so a test program can end itself
  // there. Empty in the product.
  std::function<void(std::string_view step)> at_step;
  // Keep the old bundle beside the new one (under the sibling's name, locked)
  // instead of removing it, so it can be put back if the new one does not start.
  bool keep_old = false;
};

// The start of the error of a bundle refused because its program cannot
// start (missing, not a file, a link, not executable).
inline constexpr std::string_view kUnstartableBundle = "the bundle's program cannot start: ";

// The old bundle kept beside the installed one, and the lock that keeps the
// removal of leftovers away from it.
struct KeptBundle {
  std::string name;
  UniqueFd lock;
};

struct InstalledBundle {
  std::filesystem::path folder;  // the installed folder, as the exchange found it
  KeptBundle kept;               // empty unless asked for
};

// A bundle update is a gzip stream (1F 8B); the tar inside it is judged while
// it is unpacked.
bool is_bundle_package(std::span<const std::uint8_t> bytes);

// The folder a bundle is installed in, from its running executable
// `<folder>/bin/korvexa`.
Result<std::filesystem::path> bundle_folder_of(const std::filesystem::path& executable);

// Replaces the bundle installed in `folder` by `package`, a gzip-compressed tar
// with a single top folder that holds an executable bin/korvexa. The package
// is refused when the file system has no room for what it unpacks to; else it
// is unpacked into a fresh folder beside `folder`, checked, written to disk and
// read back against the archive, then the two folders are exchanged atomically
// and the old one is removed (or kept). Any failure before the exchange leaves
// `folder` as it was and removes what was unpacked. Does not verify the
// package's signature.
Result<InstalledBundle> install_bundle(std::span<const std::uint8_t> package,
                                       const std::filesystem::path& folder,
                                       const BundleInstallOptions& options = {});

}  // namespace kx::updates
