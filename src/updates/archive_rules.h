#pragma once

// What an update archive (a Windows installer ZIP, a Linux bundle) may hold
// before any of it is written to disk. Plain rules over entry names, kinds and
// sizes, shared by every archive the updater unpacks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/result.h"

namespace kx::updates {

// Caps on what unpacking may write, so a small archive cannot fill the disk or
// the memory that tracks its names.
struct ArchiveLimits {
  std::size_t max_entries = 65536;
  std::uint64_t max_entry_bytes = std::uint64_t{512} << 20;
  std::uint64_t max_total_bytes = std::uint64_t{1} << 30;
};

// The components of an entry name, with "." and empty components dropped
// ("./a//b/" is {"a", "b"}; "./" is {}, the folder unpacked into). Empty names,
// absolute names and names with a ".." component are refused.
Result<std::vector<std::string>> entry_components(std::string_view name);

// Joins components with "/".
std::string join_components(const std::vector<std::string>& components);

// True when a symbolic link at `link` (its components) whose target is
// `target` resolves inside the folder unpacked into, whatever the other links
// in it point at: the target is relative, its ".." components all come first,
// and there are no more of them than folders above the link.
bool link_stays_inside(const std::vector<std::string>& link, std::string_view target);

// The permission bits an unpacked entry gets: the archive's, less set-id and
// sticky bits, and always enough for the owner to read, list and remove it
// (rwx on folders, rw on files).
unsigned unpacked_permissions(unsigned archive_mode, bool folder);

// The names an archive has used so far, named or implied as a parent folder.
// Refuses a name given twice (the second would silently replace the first) and
// a name used both as a folder and as anything else ("setup.exe" and
// "setup.exe/x").
class EntryLedger {
 public:
  Result<void> add(const std::vector<std::string>& components, bool folder);

 private:
  struct Seen {
    bool folder = false;
    bool named = false;  // an entry of its own, not only a parent
  };
  std::unordered_map<std::string, Seen> seen_;
};

}  // namespace kx::updates
