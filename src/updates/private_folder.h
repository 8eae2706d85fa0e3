#pragma once

// A fresh folder only this user can enter, and files created in it without
// following or reusing anything that was already there.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/unique_fd.h"

namespace kx::updates {

// Creates `parent`/`prefix` + six random characters, mode 0700, atomically
// (mkdtemp), so another user's file of the same name can never be taken over.
Result<std::filesystem::path> create_private_folder(const std::filesystem::path& parent,
                                                    std::string_view prefix);

// Writes `bytes` to a new file `name` directly inside `folder`
// (O_CREAT | O_EXCL | O_NOFOLLOW, mode 0600).
Result<std::filesystem::path> write_new_file(const std::filesystem::path& folder,
                                             std::string_view name,
                                             std::span<const std::uint8_t> bytes);

// Opens a new file, for reading and writing, that has no name: it is created
// in a private folder under `parent` (as create_private_folder) and the file
// and the folder are removed again at once. Its room on `parent`'s file system
// is given back when the last descriptor closes, however the process ends.
Result<UniqueFd> create_unnamed_file(const std::filesystem::path& parent, std::string_view prefix);

// Removes a folder and its contents when it goes out of scope, unless kept.
class FolderCleanup {
 public:
  explicit FolderCleanup(std::filesystem::path folder) : folder_(std::move(folder)) {}
  FolderCleanup(const FolderCleanup&) = delete;
  FolderCleanup& operator=(const FolderCleanup&) = delete;
  ~FolderCleanup();
  void keep() { folder_.clear(); }

 private:
  std::filesystem::path folder_;
};

}  // namespace kx::updates
