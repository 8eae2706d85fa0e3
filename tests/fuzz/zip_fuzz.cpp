// A ZIP package unpacked the way the installer unpacks one, into a folder three
// levels down a sandbox of its own. Nothing may appear in the sandbox outside
// that folder, inside it there are only folders and regular files, and every
// file reported as written is one of them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "sandbox.h"
#include "updates/windows/zip_extract.h"

namespace {

namespace fs = std::filesystem;

const fs::path& sandbox() {
  static const fs::path path = kx::fuzz::make_sandbox("kx-fuzz-zip");
  return path;
}

// Every path below `dir` with its own type (links not followed). Folders are
// opened up first: an archive may give one no permissions at all.
void list_below(const fs::path& dir, std::vector<std::pair<fs::path, fs::file_type>>& out) {
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
  for (const auto& entry : fs::directory_iterator(dir)) {
    const auto type = entry.symlink_status().type();
    out.emplace_back(entry.path(), type);
    if (type == fs::file_type::directory) list_below(entry.path(), out);
  }
}

bool inside(const fs::path& path, const fs::path& folder) {
  const auto rel = path.lexically_relative(folder);
  return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path folder = sandbox() / "a" / "b" / "package";
  fs::create_directories(folder);

  // The product's limits are sized for real installers (up to 1 GiB); smaller
  // ones keep each input quick and reach the same checks.
  static const kx::updates::ArchiveLimits limits{
      .max_entries = 4096, .max_entry_bytes = 8 << 20, .max_total_bytes = 32 << 20};
  auto written = kx::updates::windows::extract_zip(std::span(data, size), folder, limits);

  std::vector<std::pair<fs::path, fs::file_type>> found;
  list_below(sandbox(), found);
  std::set<fs::path> regular;
  for (const auto& [path, type] : found) {
    if (path == sandbox() / "a" || path == sandbox() / "a" / "b" || path == folder) continue;
    KX_FUZZ_CHECK(inside(path, folder));
    KX_FUZZ_CHECK(type == fs::file_type::directory || type == fs::file_type::regular);
    if (type == fs::file_type::regular) regular.insert(path.lexically_relative(folder));
  }
  if (written) {
    for (const fs::path& file : *written) {
      KX_FUZZ_CHECK(file.is_relative());
      KX_FUZZ_CHECK(regular.contains(file.lexically_normal()));
    }
  }
  fs::remove_all(folder);
  return 0;
}
