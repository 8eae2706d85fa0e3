/*
 * Starts another process of the shell with this process's arguments and does not wait for it.
 * start_executable runs a named program. start_update_watcher runs the file this process came from
 * and hands it a trial record through a pipe at a known descriptor, plus the kept lock when there
 * is one. Failures go to stderr after failed_message.
 */
#include "host/gtk/restart.h"

#include <glib.h>

#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/gobject_ptr.h"
#include "common/running_executable.h"
#include "common/unique_fd.h"
#include "common/update_trial_channel.h"

namespace kx::host::gtk {

void start_executable(const std::string& executable, int argc, char** argv,
                      const std::string& failed_message) {
  std::fflush(nullptr);
  std::vector<char*> args;
  args.push_back(const_cast<char*>(executable.c_str()));
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  GError* raw = nullptr;
  // With G_SPAWN_FILE_AND_ARGV_ZERO, the first entry is only the file to run and the next entry
  // becomes the child's argv[0]. So {path, argv[0], argv[1]} runs path with exactly this process's
  // argv.
  if (!g_spawn_async(nullptr, args.data(), nullptr,
                     GSpawnFlags(G_SPAWN_FILE_AND_ARGV_ZERO | G_SPAWN_CHILD_INHERITS_STDIN),
                     nullptr, nullptr, nullptr, &raw)) {
    // This one still ends cleanly; the user starts the shell again by hand.
    GErrorPtr error(raw);
    std::fprintf(stderr, "%scannot start %s again: %s\n", failed_message.c_str(),
                 executable.c_str(), error->message);
  }
}

bool start_update_watcher(const RestartTrial& trial, int argc, char** argv,
                          const std::string& failed_message) {
  std::fflush(nullptr);
  // Read now: the update moved the file this process was started from.
  const std::string program = running_executable().string();
  const auto say = [&](const std::string& why) {
    std::fprintf(stderr, "%scannot watch the new version start: %s\n", failed_message.c_str(),
                 why.c_str());
    return false;
  };
  int ends[2];
  if (program.empty() || ::pipe2(ends, O_CLOEXEC) != 0) return say("no pipe or no program");
  UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);
  // A record is a few hundred bytes: it fits the pipe before anyone reads.
  if (trial.record.size() > 4096 || ::write(write_end.get(), trial.record.data(),
                                            trial.record.size()) != ssize_t(trial.record.size())) {
    return say("cannot hand the record over");
  }
  // The write end is closed before the spawn, so the child sees end of file after the record
  // instead of waiting for more.
  write_end.reset();

  std::vector<char*> args;
  args.push_back(const_cast<char*>(program.c_str()));
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  GStrvPtr env(g_get_environ());
  // The child finds the record's descriptor number in kTrialFdVariable.
  env.reset(g_environ_setenv(env.release(), kTrialFdVariable,
                             std::to_string(kInheritedPipeFd).c_str(), TRUE));
  std::vector<int> sources{read_end.get()};
  std::vector<int> targets{kInheritedPipeFd};
  // When the trial holds a lock descriptor that tests true, it is passed on at kKeptLockFd, so the
  // child keeps holding the lock.
  if (trial.kept_lock && *trial.kept_lock) {
    sources.push_back(trial.kept_lock->get());
    targets.push_back(kKeptLockFd);
  }
  GError* raw = nullptr;
  if (!g_spawn_async_with_pipes_and_fds(
          nullptr, args.data(), env.get(),
          GSpawnFlags(G_SPAWN_FILE_AND_ARGV_ZERO | G_SPAWN_CHILD_INHERITS_STDIN), nullptr, nullptr,
          -1, -1, -1, sources.data(), targets.data(), sources.size(), nullptr, nullptr, nullptr,
          nullptr, &raw)) {
    GErrorPtr error(raw);
    return say(error->message);
  }
  return true;
}

}  // namespace kx::host::gtk
