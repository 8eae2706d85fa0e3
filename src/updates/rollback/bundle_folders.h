#pragma once

// The folders an install in place works with, reached only through an open
// parent folder and never through a link: the installed bundle, and the
// sibling beside it (`.<name>.update-` and six letters or digits) that holds
// first the unpacked new bundle and, after the exchange, the old one until
// the new one has started.
//
// Plain system calls only: the launcher's watcher uses these too.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/unique_fd.h"

namespace kx::updates {

// The start of the sibling's name for an installed `folder` (six random
// letters or digits follow).
std::string bundle_sibling_prefix(const std::filesystem::path& folder);

// True for the exact names the install makes: the prefix, then six ASCII
// letters or digits.
bool is_bundle_sibling_name(std::string_view name, std::string_view prefix);

// The names in an open folder, read before any of them is changed.
Result<std::vector<std::string>> names_in(int dir_fd);

// Removes `name` in `parent_fd` and everything below it without following
// links; a missing name is no error.
Result<void> remove_tree_at(int parent_fd, const std::string& name);

// Trades the two names in one step (renameat2 RENAME_EXCHANGE).
Result<void> exchange_at(int parent_fd, const std::string& a, const std::string& b);

// Opens the folder `name` in `parent_fd` (no link) and takes an exclusive
// lock on it without waiting. A sibling is locked for as long as an install
// or a watcher needs it, so the removal of leftovers passes it by; the lock
// ends with the last descriptor, so a killed holder leaves none.
Result<UniqueFd> lock_folder_at(int parent_fd, const std::string& name);

// Removes what installs left beside the installed `folder`: folders of the
// sibling pattern owned by this user, not links, and not locked.
void remove_bundle_leftovers(const std::filesystem::path& folder);

// Puts the old bundle kept under `kept_name` back in `folder`'s place in one
// exchange, then removes the bundle that failed (now under `kept_name`). The
// kept folder must be one of ours: the sibling pattern, a folder, no link,
// owned by this user.
Result<void> restore_kept_bundle(const std::filesystem::path& folder, const std::string& kept_name);

}  // namespace kx::updates
