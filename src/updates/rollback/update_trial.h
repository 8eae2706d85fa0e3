#pragma once

// A new version on trial after an update in place. The old process hands a
// watcher (its own launcher, see launcher/update_watch.h) a trial record on an
// inherited pipe; the watcher starts the new version with the write end of a
// health pipe, and the new version reports there once its main window is
// shown and its start page served. A version that does not, or ends first, is
// put back: the old bundle returns in one exchange, the package's digest is
// remembered so it is not offered again, and the old version, started again,
// says once that the update failed.
//
// Plain system calls only, like bundle_folders.h.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/unique_fd.h"
#include "common/update_trial_channel.h"

namespace kx::updates {

struct UpdateTrial {
  std::filesystem::path folder;  // the installed bundle, absolute
  std::string kept_name;         // the old bundle's sibling beside it
  std::string package_digest;    // SHA-256 of the package, lower-case hex
  std::string version;           // the version on trial
};

std::string encode_trial(const UpdateTrial& trial);
// nullopt for anything encode_trial did not make, or fields that are unsafe
// to act on (a relative folder, a kept name that is no sibling of it, a
// digest that is not 64 hex digits).
std::optional<UpdateTrial> decode_trial(std::string_view bytes);

// Takes the pipe end named by `variable` out of the environment: the variable
// is removed in any case; the descriptor is returned (close-on-exec from now
// on) only when it is a pipe open for reading (`for_writing` false) or for
// writing. Call it before any other thread starts: it changes the environment.
UniqueFd take_inherited_pipe(const char* variable, bool for_writing);

// The shell's own state folder: $XDG_STATE_HOME/<app id>, or
// ~/.local/state/<app id>. Empty when neither is absolute.
std::filesystem::path state_folder(const char* xdg_state_home, const char* home,
                                   std::string_view app_id);
std::filesystem::path state_folder(std::string_view app_id);  // from the environment

// Package digests that failed their trial, one per line, in `folder`'s file
// "failed-updates" (0600, the folder 0700, made when missing).
Result<void> remember_failed_update(const std::filesystem::path& folder, std::string_view digest);
std::vector<std::string> failed_updates(const std::filesystem::path& folder);

// The notice the old version shows once after it was put back: the failed
// version, in `folder`'s file "update-rolled-back" (0600).
Result<void> leave_rollback_notice(const std::filesystem::path& folder, std::string_view version);
// Removes the notice and returns its version; nullopt when there is none or
// another process took it first.
std::optional<std::string> take_rollback_notice(const std::filesystem::path& folder);

}  // namespace kx::updates
