#pragma once

// How an old version after an update in place, the watcher it starts, and the
// new version speak (updates/rollback/update_trial.h): pipes inherited at
// fixed descriptor numbers, named in the environment.

#include <string_view>

namespace kx {

// The watcher's trial record (read end) and the new version's health report
// (write end).
inline constexpr const char* kTrialFdVariable = "KORVEXA_UPDATE_TRIAL_FD";
inline constexpr const char* kHealthFdVariable = "KORVEXA_UPDATE_HEALTH_FD";
// The descriptor each of them arrives at, and the one that carries the
// watcher's lock on the kept old bundle.
inline constexpr int kInheritedPipeFd = 3;
inline constexpr int kKeptLockFd = 4;
// What a new version that started well writes.
inline constexpr std::string_view kHealthyReport = "healthy\n";

}  // namespace kx
