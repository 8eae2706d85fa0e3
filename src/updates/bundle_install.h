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
#include "updates/archive_rules.h"

namespace kx::updates {

struct BundleInstallOptions {
  ArchiveLimits limits;
  // Test-only: called at the named steps of the install ("sibling-created",
  // "entry-written" after each entry, "unpacked", "synced", "exchanged",
  // "old-removed"), so a test program can end itself there. Empty in the
  // product.
  std::function<void(std::string_view step)> at_step;
};

// A bundle update is a gzip stream (1F 8B); the tar inside it is judged while
// it is unpacked.
bool is_bundle_package(std::span<const std::uint8_t> bytes);

// The folder a bundle is installed in, from its running executable
// `<folder>/bin/korvexa`.
Result<std::filesystem::path> bundle_folder_of(const std::filesystem::path& executable);

// The start of the name of the folder beside `folder` that a new bundle is
// unpacked into (six random characters follow). The old bundle leaves under
// the same name; whatever an interrupted install left under it is removed by
// the next one.
std::string bundle_sibling_prefix(const std::filesystem::path& folder);

// Replaces the bundle installed in `folder` by `package`, a gzip-compressed tar
// with a single top folder that holds an executable bin/korvexa. The package
// is refused when the file system has no room for what it unpacks to; else it
// is unpacked into a fresh folder beside `folder`, checked, written to disk and
// read back against the archive, then the two folders are exchanged atomically
// and the old one is removed.
// Any failure before the exchange leaves `folder` as it was and removes what
// was unpacked. Does not verify the package's signature.
Result<void> install_bundle(std::span<const std::uint8_t> package,
                            const std::filesystem::path& folder,
                            const BundleInstallOptions& options = {});

}  // namespace kx::updates
