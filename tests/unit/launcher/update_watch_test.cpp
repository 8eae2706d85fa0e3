/*
 * Runs watch_update against real shell-script bundles in a temporary tree to check the outcome
 * after an update. Each case writes a trial record into a pipe and points XDG_STATE_HOME at a
 * fresh folder. It puts the new program at the installed path and the previous one under the kept
 * name beside it. It then checks which program remains, whether the digest was listed as failed,
 * and whether a rollback notice naming the version was left. Only a new program that reports
 * health in time is kept.
 */
#include "launcher/update_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "updates/fixtures/minisign_tool.h"
#include "updates/fixtures/temp_dir.h"
#include "updates/rollback/update_trial.h"

namespace kx::launcher {
namespace {

namespace fs = std::filesystem;
using updates::testing::read_file;
using updates::testing::TempDir;
using updates::testing::write_file;

// Any 64-character value serves as the package digest; the failed list is compared against it
// exactly.
const std::string kDigest(64, 'c');
// Folder name for the previous version, placed beside the installed folder under opt; every
// outcome must remove it.
const std::string kKept = ".korvexa.update-Kept01";

// The old version notes that it ran; the new one behaves as the case says.
void make_bundle(const fs::path& folder, const std::string& program) {
  fs::create_directories(folder / "bin");
  write_file(folder / "bin/korvexa", program);
  // Mode 0755 makes the script runnable as a program.
  fs::permissions(folder / "bin/korvexa", fs::perms(0755));
}

// Polls up to 200 times at 50 ms, about ten seconds, because the marker of the restarted old
// version may appear only after watch_update has returned; the final exists call gives the answer
// at the deadline.
bool wait_for(const fs::path& file) {
  for (int i = 0; i < 200 && !fs::exists(file); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return fs::exists(file);
}

// The watcher against real programs: the new version reports, ends, or stays
// silent past the bound; only a report keeps it, and only a failure is
// remembered and announced, with the old version started again.
TEST(UpdateWatch, KeepsAHealthyVersionAndPutsBackOneThatEndsOrStaysSilent) {
  struct Case {
    const char* what;
    std::string new_program;
    bool kept_new;
  };
  // Only the first case writes exactly healthy and a newline to descriptor 3 and keeps running.
  // The other cases fail in four ways: other text on descriptor 3, death by a signal, a clean exit
  // with no report, and a 30 second sleep past the 2 second bound.
  const Case cases[] = {
      {"healthy", "#!/bin/sh\nprintf 'healthy\\n' >&3\nexec sleep 0.2\n", true},
      {"crashes", "#!/bin/sh\nkill -SEGV $$\n", false},
      {"ends without a word", "#!/bin/sh\nexit 0\n", false},
      {"silent past the bound", "#!/bin/sh\nexec sleep 30\n", false},
      {"says something else", "#!/bin/sh\nprintf 'fine\\n' >&3\nexec sleep 30\n", false},
  };
  for (const auto& c : cases) {
    TempDir temp;
    const fs::path installed = temp / "opt/korvexa";
    const fs::path ran = temp / "old-ran";
    make_bundle(installed, c.new_program);
    // The kept version's script does nothing but touch the ran marker, so the marker's presence
    // proves the old version was started again.
    make_bundle(temp / "opt" / kKept, "#!/bin/sh\ntouch '" + ran.string() + "'\n");
    ::setenv("XDG_STATE_HOME", (temp / "state").c_str(), 1);

    int ends[2];
    // O_CLOEXEC keeps both pipe ends from leaking into the programs the watcher starts.
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const std::string record = updates::encode_trial(
        {.folder = installed, .kept_name = kKept, .package_digest = kDigest, .version = "0.1.2"});
    // The whole record is written and the write end closed before the call, so the reader finds
    // end of file right after the record instead of waiting for more.
    ASSERT_EQ(::write(ends[1], record.data(), record.size()), ssize_t(record.size()));
    ::close(ends[1]);
    char arg0[] = "korvexa";
    char* argv[] = {arg0, nullptr};
    const WatchSettings settings{.app_id = "nl.korvexa.desktop",
                                 .health_bound = std::chrono::seconds(2),
                                 .stop_grace = std::chrono::seconds(1),
                                 .failed_message = "watch: "};

    // Exit status 0 is expected for every outcome, whether the new version is kept or put back.
    EXPECT_EQ(watch_update(UniqueFd(ends[0]), 1, argv, settings), 0) << c.what;

    // The state folder is XDG_STATE_HOME joined with the app id from the settings.
    const fs::path state = temp / "state/nl.korvexa.desktop";
    EXPECT_FALSE(fs::exists(temp / "opt" / kKept)) << c.what;
    if (c.kept_new) {
      EXPECT_EQ(read_file(installed / "bin/korvexa"), c.new_program) << c.what;
      EXPECT_TRUE(updates::failed_updates(state).empty()) << c.what;
      EXPECT_FALSE(updates::take_rollback_notice(state)) << c.what;
      EXPECT_FALSE(fs::exists(ran)) << c.what;
    } else {
      EXPECT_TRUE(wait_for(ran)) << c.what << ": the old version did not start again";
      // A failure lists the digest exactly once and leaves a notice with the version taken from
      // the record.
      EXPECT_EQ(updates::failed_updates(state), std::vector<std::string>{kDigest}) << c.what;
      EXPECT_EQ(updates::take_rollback_notice(state), std::optional<std::string>("0.1.2"))
          << c.what;
    }
  }
  ::unsetenv("XDG_STATE_HOME");
}

// Text that is not a trial record makes watch_update return 1 and leaves the installed program
// where it is.
TEST(UpdateWatch, AnUnreadableRecordChangesNothing) {
  TempDir temp;
  make_bundle(temp / "opt/korvexa", "#!/bin/sh\nexit 0\n");
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ASSERT_EQ(::write(ends[1], "nonsense", 8), 8);
  ::close(ends[1]);
  char arg0[] = "korvexa";
  char* argv[] = {arg0, nullptr};
  EXPECT_EQ(watch_update(UniqueFd(ends[0]), 1, argv, {.app_id = "x", .failed_message = ""}), 1);
  EXPECT_TRUE(fs::exists(temp / "opt/korvexa/bin/korvexa"));
}

}  // namespace
}  // namespace kx::launcher
