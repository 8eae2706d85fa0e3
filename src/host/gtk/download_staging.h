#pragma once

// How a download is put in the user's download folder without ever touching a
// file that is already there.
//
// The web view writes a download into a folder of its own that the shell makes
// for it inside the download folder (StagedDownload): the web view's own
// writing goes through names beside its destination (a "<name>.wkdownload"
// part, a "~" backup of that) and a failed download deletes its destination
// outright, so no file of the user's may ever share a name with any of them.
// Only when the download is complete does the file move into the download
// folder, under the first numbered name that is free at that very moment: the
// move itself refuses to replace anything, so two downloads of one name, or a
// file the user saves meanwhile, can never meet on one name.

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/unique_fd.h"

namespace kx::host::gtk {

// The folder downloads go to, as browsers choose it: `xdg_folder` (the user's
// download folder, if one is set: GLib gives the home folder itself when none
// is), made with its parents when it is missing; else "Downloads" in `home`,
// made private (0700) when it is missing; `home` itself only when neither can
// be had.
std::string choose_download_folder(const std::optional<std::string>& xdg_folder,
                                   const std::string& home);

// Removes the private folders (StagedDownload's, named with `stage_prefix`) that
// a shell killed during a download left in `folder`: only a folder of exactly
// that name's shape, not a link, owned by this user with mode 0700, holding
// nothing but plain files of this user that the web view writes (a file, its
// ".wkdownload" part, a backup of that). Anything else is left as it is. How
// many were removed.
int remove_left_over_stages(const std::string& folder, std::string_view stage_prefix);

// A download the web view writes in a private folder (mode 0700, a fresh name
// starting with `stage_prefix`) inside the download folder: the same file
// system, so that putting the file in place is a rename. Only the shell's own
// files are ever removed: what it created in that folder, and the folder itself
// while it is still the one it made. A StagedDownload that is destroyed before
// it was placed is discarded.
class StagedDownload {
 public:
  // A private folder in `folder` for a download to be named `name` (a safe name).
  static Result<StagedDownload> create(const std::string& folder, std::string_view name,
                                       std::string_view stage_prefix);

  // The length of the random part of a private folder's name.
  static constexpr std::size_t kStageNameLetters = 8;

  StagedDownload(StagedDownload&& other) noexcept;
  StagedDownload& operator=(StagedDownload&& other) noexcept;
  StagedDownload(const StagedDownload&) = delete;
  StagedDownload& operator=(const StagedDownload&) = delete;
  ~StagedDownload();

  // Where the web view is to write the file.
  const std::string& path() const { return staged_path_; }
  // The path the download gets if its name is still free when it is placed.
  std::string intended_path() const { return folder_ + "/" + name_; }

  // Moves the finished file into the download folder under the first numbered
  // name that is free, without replacing anything; its path there. The private
  // folder is removed.
  Result<std::string> place();
  // Removes what the download left (a partial file) and the private folder.
  void discard();

 private:
  StagedDownload() = default;
  void remove_stage();

  std::string folder_;
  std::string name_;         // the safe name
  std::string stage_name_;   // the private folder's name in folder_
  std::string staged_name_;  // the file's name in the private folder
  std::string staged_path_;
  UniqueFd folder_fd_;
  UniqueFd stage_fd_;
  dev_t stage_dev_ = 0;
  ino_t stage_ino_ = 0;
};

}  // namespace kx::host::gtk
