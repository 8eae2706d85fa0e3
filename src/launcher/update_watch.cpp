/*
 * Runs the old version's watch over a new version on trial. It reads the trial record from a pipe
 * and takes over or makes the kept bundle's lock. A Watch then spawns the new version with a
 * health pipe and runs a GLib loop until an outcome ends the trial. The health report, child exit,
 * silence timeout, grace timeout and signals arrive as loop sources whose ids are kept in
 * sources_, so the destructor can remove those still attached. end_trial acts once: healthy
 * removes the kept bundle, anything else restores it, and a failure also records the package and
 * starts the program again.
 */
#include "launcher/update_watch.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/gobject_ptr.h"
#include "common/update_trial_channel.h"
#include "updates/rollback/bundle_folders.h"
#include "updates/rollback/update_trial.h"

namespace kx::launcher {
namespace {

constexpr std::size_t kMaxRecord = 16 * 1024;

std::optional<std::string> read_record(int fd) {
  std::string bytes;
  std::array<char, 4096> buffer{};
  // Reads to end of file; a read error other than EINTR, or more than kMaxRecord bytes, yields
  // nothing.
  while (bytes.size() <= kMaxRecord) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    bytes.append(buffer.data(), std::size_t(n));
  }
  return std::nullopt;
}

// The lock on the kept bundle the old shell handed on, if fd kKeptLockFd is
// that folder; else a lock of our own, when it can be had.
UniqueFd take_kept_lock(const updates::UpdateTrial& trial) {
  struct stat held {};
  struct stat kept {};
  const std::string kept_path = (trial.folder.parent_path() / trial.kept_name).string();
  // The inherited descriptor counts as the lock only when it is a directory with the same device
  // and inode as the kept folder, so an unrelated descriptor at that number is not taken.
  if (::fstat(kKeptLockFd, &held) == 0 && S_ISDIR(held.st_mode) &&
      ::lstat(kept_path.c_str(), &kept) == 0 && held.st_dev == kept.st_dev &&
      held.st_ino == kept.st_ino) {
    ::fcntl(kKeptLockFd, F_SETFD, FD_CLOEXEC);
    return UniqueFd(kKeptLockFd);
  }
  UniqueFd parent(::open(trial.folder.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent) return {};
  auto lock = updates::lock_folder_at(parent.get(), trial.kept_name);
  return lock ? std::move(*lock) : UniqueFd();
}

// Builds a null-terminated argument array whose first entry is the file to run; with
// G_SPAWN_FILE_AND_ARGV_ZERO, the original argv[0] that follows becomes the child's own argv[0].
std::vector<char*> program_args(const std::string& program, int argc, char** argv) {
  std::vector<char*> args;
  args.push_back(const_cast<char*>(program.c_str()));
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  return args;
}

class Watch {
 public:
  Watch(updates::UpdateTrial trial, UniqueFd lock, int argc, char** argv,
        const WatchSettings& settings)
      : trial_(std::move(trial)),
        lock_(std::move(lock)),
        argc_(argc),
        argv_(argv),
        settings_(settings),
        program_((trial_.folder / "bin" / "korvexa").string()),
        loop_(g_main_loop_new(nullptr, FALSE)) {}
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  ~Watch() {
    for (guint id : sources_) g_source_remove(id);
    g_main_loop_unref(loop_);
  }

  // Signal sources are added before the spawn, so a signal during start-up already reaches
  // on_signal. A failed spawn ends the trial as failed without entering the loop.
  int run() {
    for (int signum : {SIGTERM, SIGINT, SIGHUP}) {
      sources_.push_back(g_unix_signal_add(signum, on_signal, this));
    }
    if (!start_new_version()) {
      end_trial(Outcome::failed);
      return status_;
    }
    g_main_loop_run(loop_);
    return status_;
  }

 private:
  enum class Outcome { healthy, failed, interrupted };

  bool start_new_version() {
    int ends[2];
    // Both ends close on exec; the write end reaches the child only through the descriptor mapping
    // to kInheritedPipeFd. The parent's copy closes when write_end leaves scope, so the read end
    // sees the hang-up once the child closes or exits.
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    health_ = UniqueFd(ends[0]);
    UniqueFd write_end(ends[1]);
    auto args = program_args(program_, argc_, argv_);
    GStrvPtr env(g_get_environ());
    env.reset(g_environ_setenv(env.release(), kHealthFdVariable,
                               std::to_string(kInheritedPipeFd).c_str(), TRUE));
    const int source = write_end.get();
    const int target = kInheritedPipeFd;
    GError* raw = nullptr;
    if (!g_spawn_async_with_pipes_and_fds(
            nullptr, args.data(), env.get(),
            GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_FILE_AND_ARGV_ZERO |
                        G_SPAWN_CHILD_INHERITS_STDIN),
            nullptr, nullptr, -1, -1, -1, &source, &target, 1, &child_, nullptr, nullptr, nullptr,
            &raw)) {
      GErrorPtr error(raw);
      say(error->message);
      return false;
    }
    // Three sources watch the child: its exit, the health pipe, and the health_bound timeout.
    sources_.push_back(g_child_watch_add(child_, on_child_exit, this));
    sources_.push_back(
        g_unix_fd_add(health_.get(), GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_health, this));
    sources_.push_back(
        g_timeout_add_seconds(guint(settings_.health_bound.count()), on_silent, this));
    return true;
  }

  void say(const std::string& why) const {
    std::fprintf(stderr, "%s%s\n", settings_.failed_message.c_str(), why.c_str());
  }

  // Asks the new version to end, then makes it; its exit ends the trial.
  void stop_new_version(Outcome outcome) {
    // Only the first stop counts: its outcome stays in stopping_ and later decides how the child's
    // exit is judged.
    if (stopping_) return;
    stopping_ = outcome;
    ::kill(child_, SIGTERM);
    sources_.push_back(
        g_timeout_add_seconds(guint(settings_.stop_grace.count()), on_grace_over, this));
  }

  void end_trial(Outcome outcome) {
    // Signal, health report, spawn failure and child exit can all reach here; only the first call
    // sets status_ and quits the loop.
    if (ended_) return;
    ended_ = true;
    if (outcome == Outcome::healthy) {
      // The new version stays; the old one is a leftover now, ours to remove.
      UniqueFd parent(
          ::open(trial_.folder.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (parent) (void)updates::remove_tree_at(parent.get(), trial_.kept_name);
      status_ = 0;
    } else {
      roll_back(outcome == Outcome::failed);
    }
    g_main_loop_quit(loop_);
  }

  void roll_back(bool failed) {
    // The kept bundle goes back first; if that fails, nothing is recorded, nothing is started, and
    // the status is 1.
    if (auto restored = updates::restore_kept_bundle(trial_.folder, trial_.kept_name); !restored) {
      say(restored.error());
      status_ = 1;
      return;
    }
    status_ = 0;
    // An interrupted trial ends here with status 0, recording nothing and starting nothing.
    if (!failed) return;
    const auto state = updates::state_folder(settings_.app_id);
    if (auto r = updates::remember_failed_update(state, trial_.package_digest); !r) say(r.error());
    if (auto r = updates::leave_rollback_notice(state, trial_.version); !r) say(r.error());
    // The old version again, handed to the system: this watcher ends now.
    auto args = program_args(program_, argc_, argv_);
    GError* raw = nullptr;
    if (!g_spawn_async(nullptr, args.data(), nullptr,
                       GSpawnFlags(G_SPAWN_FILE_AND_ARGV_ZERO | G_SPAWN_CHILD_INHERITS_STDIN),
                       nullptr, nullptr, nullptr, &raw)) {
      GErrorPtr error(raw);
      say(error->message);
      status_ = 1;
    }
  }

  static gboolean on_signal(gpointer data) {
    auto* self = static_cast<Watch*>(data);
    // While the child runs, a signal stops it and its exit later ends the trial; once it has
    // ended, the signal ends the trial directly. The source stays for later signals.
    if (self->child_ > 0 && !self->child_ended_) {
      self->stop_new_version(Outcome::interrupted);
    } else {
      self->end_trial(Outcome::interrupted);
    }
    return G_SOURCE_CONTINUE;
  }

  static gboolean on_health(gint fd, GIOCondition, gpointer data) {
    auto* self = static_cast<Watch*>(data);
    std::array<char, 64> buffer{};
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) return G_SOURCE_CONTINUE;
    if (n > 0) {
      self->heard_.append(buffer.data(), std::size_t(n));
      // heard_ never grows beyond the report's length, so the report followed by further bytes
      // still matches.
      if (self->heard_.size() > kHealthyReport.size()) self->heard_.resize(kHealthyReport.size());
      if (self->heard_ != kHealthyReport) return G_SOURCE_CONTINUE;
      // A report that arrives after a stop began does not overturn the stop's outcome.
      if (!self->stopping_) self->end_trial(Outcome::healthy);
    }
    // Healthy, or the pipe closed without a word: what follows is the exit's
    // or the bound's to judge.
    self->drop_current_source();
    return G_SOURCE_REMOVE;
  }

  static gboolean on_silent(gpointer data) {
    auto* self = static_cast<Watch*>(data);
    // Silence until health_bound counts as failure; the child's exit then ends the trial.
    self->stop_new_version(Outcome::failed);
    self->drop_current_source();
    return G_SOURCE_REMOVE;
  }

  static gboolean on_grace_over(gpointer data) {
    auto* self = static_cast<Watch*>(data);
    ::kill(self->child_, SIGKILL);
    self->drop_current_source();
    return G_SOURCE_REMOVE;
  }

  static void on_child_exit(GPid pid, gint, gpointer data) {
    auto* self = static_cast<Watch*>(data);
    g_spawn_close_pid(pid);
    self->child_ended_ = true;
    self->drop_current_source();
    // An exit with no stop in progress counts as failure.
    self->end_trial(self->stopping_.value_or(Outcome::failed));
  }

  // A source that removes itself by its callback's answer must not be
  // removed again by the destructor: its id leaves the list.
  void drop_current_source() {
    // Inside a callback this is the source being dispatched; outside one there is none and nothing
    // is erased.
    GSource* current = g_main_current_source();
    if (!current) return;
    std::erase(sources_, g_source_get_id(current));
  }

  updates::UpdateTrial trial_;
  UniqueFd lock_;
  int argc_;
  char** argv_;
  // Held by reference, so the settings must outlive the Watch.
  const WatchSettings& settings_;
  std::string program_;
  GMainLoop* loop_;
  std::vector<guint> sources_;
  UniqueFd health_;
  GPid child_ = 0;
  std::string heard_;
  std::optional<Outcome> stopping_;
  bool child_ended_ = false;
  bool ended_ = false;
  // Starts at 1, so a path that never sets it reports failure.
  int status_ = 1;
};

}  // namespace

int watch_update(UniqueFd record_fd, int argc, char** argv, const WatchSettings& settings) {
  auto bytes = read_record(record_fd.get());
  // The record pipe is closed as soon as it has been read, before the trial starts.
  record_fd.reset();
  auto trial = bytes ? updates::decode_trial(*bytes) : std::nullopt;
  if (!trial) {
    std::fprintf(stderr, "%sno valid update trial was handed over\n",
                 settings.failed_message.c_str());
    return 1;
  }
  UniqueFd lock = take_kept_lock(*trial);
  Watch watch(std::move(*trial), std::move(lock), argc, argv, settings);
  return watch.run();
}

}  // namespace kx::launcher
