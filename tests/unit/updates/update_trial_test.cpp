/*
 * Exercises the rollback helpers that let an update run on trial and be undone: recognising and
 * clearing the folders an install leaves beside the installed one, restoring a kept bundle, the
 * trial record's byte encoding, taking a pipe descriptor handed down through the environment, and
 * the per-user state folder that remembers failed package digests and a one-time rollback notice.
 * Filesystem tests build everything inside TempDir folders, use a second TempDir as an outside
 * place that must keep its contents, and compare sorted folder listings after each call.
 */
#include "updates/rollback/update_trial.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "updates/fixtures/minisign_tool.h"
#include "updates/fixtures/temp_dir.h"
#include "updates/rollback/bundle_folders.h"

namespace kx::updates {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using Strings = std::vector<std::string>;

// A digest of the accepted shape, 64 lowercase characters; the record test shows that a short one
// or an upper-case one is refused.
const std::string kDigest(64, 'a');

// Sorted so that comparing against an expected list does not depend on the order the directory
// iterator happens to return.
Strings names_in(const fs::path& dir) {
  Strings names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(BundleSiblingName, IsTheExactPatternTheInstallMakes) {
  // The prefix comes from the installed folder's last component, so "/opt/korvexa" yields
  // ".korvexa.update-" regardless of the parent path.
  const std::string prefix = bundle_sibling_prefix("/opt/korvexa");
  EXPECT_EQ(prefix, ".korvexa.update-");
  // Only exactly six ASCII letters or digits after the prefix match: five or seven characters, a
  // dash, a two-byte UTF-8 letter, a missing leading dot or another prefix are all refused.
  const std::pair<std::string, bool> cases[] = {
      {".korvexa.update-Ab3dE9", true},
      {".korvexa.update-000000", true},
      // Look-alikes a user or another program may have made.
      {".korvexa.update-Ab3dE", false},
      {".korvexa.update-Ab3dE99", false},
      {".korvexa.update-Ab3-E9", false},
      {".korvexa.update-Ab3\xc3\xa9", false},
      {"korvexa.update-Ab3dE9", false},
      {".other.update-Ab3dE9", false},
  };
  for (const auto& [name, ours] : cases)
    EXPECT_EQ(is_bundle_sibling_name(name, prefix), ours) << name;
}

// Only the shell's own leftovers go: its exact pattern, folders (no links)
// owned by this user, not held by a running install or watcher.
TEST(BundleLeftovers, OnlyTheShellsOwnUnlockedFoldersAreRemoved) {
  TempDir temp;
  const fs::path parent = temp / "opt";
  const fs::path installed = parent / "korvexa";
  fs::create_directories(installed / "bin");
  TempDir outside;
  testing::write_file(outside / "keep", "mine");
  // The only folder here that matches the pattern, is a real folder, belongs to this user and is
  // unlocked, so it is the one expected to go.
  fs::create_directories(parent / ".korvexa.update-Ab3dE9/bin");  // a killed install's
  testing::write_file(parent / ".korvexa.update-Ab3dE9/bin/korvexa", "old");
  // A link with a valid name must not be removed or followed; the file behind it is checked after
  // the sweep.
  fs::create_directory_symlink(outside.path(), parent / ".korvexa.update-Lnk123");
  // Too short for the pattern, so it stays even though it is a folder.
  fs::create_directories(parent / ".korvexa.update-abc");
  fs::create_directories(parent / ".korvexa.update-Held00");
  testing::write_file(parent / ".korvexa.update-File00", "a file");
  fs::create_directories(parent / ".korvexa.update-Other0");
  // Giving the folder to uid 65534 only works with enough privilege; when chown fails the folder
  // stays this user's own and is removed, so it is only expected to remain when the call
  // succeeded.
  const bool can_chown = ::chown((parent / ".korvexa.update-Other0").c_str(), 65534, 65534) == 0;
  // lock_folder_at works relative to a directory descriptor; the descriptor can be closed right
  // after, because the lock lives in the returned object.
  const int parent_fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(parent_fd, 0);
  auto held = lock_folder_at(parent_fd, ".korvexa.update-Held00");
  ::close(parent_fd);
  ASSERT_TRUE(held) << held.error();

  remove_bundle_leftovers(installed);

  // Everything except the killed install's folder (and, when chown worked, the other user's
  // folder) must still be listed.
  Strings kept{".korvexa.update-File00", ".korvexa.update-Held00", ".korvexa.update-Lnk123",
               ".korvexa.update-abc", "korvexa"};
  if (can_chown) kept.push_back(".korvexa.update-Other0");
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(names_in(parent), kept);
  EXPECT_EQ(testing::read_file(outside / "keep"), "mine");

  // Dropping the lock is enough for the next sweep to take the folder that was held.
  held->reset();  // its holder ended
  remove_bundle_leftovers(installed);
  EXPECT_FALSE(fs::exists(parent / ".korvexa.update-Held00"));
}

// Each kept name is refused: a link, a name that does not exist, a folder outside the pattern, and
// names that climb out of the parent.
TEST(BundleRestore, RefusesWhatIsNoKeptBundleOfOurs) {
  TempDir temp;
  const fs::path installed = temp / "korvexa";
  fs::create_directories(installed);
  TempDir outside;
  fs::create_directory_symlink(outside.path(), temp / ".korvexa.update-Lnk123");
  fs::create_directories(temp / "elsewhere");
  for (const char* kept : {".korvexa.update-Lnk123", ".korvexa.update-None00", "elsewhere",
                           "../korvexa", ".korvexa.update-../x"}) {
    EXPECT_FALSE(restore_kept_bundle(installed, kept)) << kept;
  }
  // Refusing must also leave the parent unchanged: nothing was moved into place or removed.
  EXPECT_EQ(names_in(temp.path()), (Strings{".korvexa.update-Lnk123", "elsewhere", "korvexa"}));
}

TEST(UpdateTrialRecord, ReadsBackWhatWasWrittenAndNothingUnsafe) {
  // The folder holds a space and an apostrophe to show that such characters survive the round
  // trip.
  const UpdateTrial trial{.folder = "/home/an/Mijn programma's/opt/korvexa",
                          .kept_name = ".korvexa.update-Ab3dE9",
                          .package_digest = kDigest,
                          .version = "0.1.2"};
  auto back = decode_trial(encode_trial(trial));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->folder, trial.folder);
  EXPECT_EQ(back->kept_name, trial.kept_name);
  EXPECT_EQ(back->package_digest, trial.package_digest);
  EXPECT_EQ(back->version, trial.version);

  // Copies the good trial, applies one change and encodes it, so each refused case differs from
  // the accepted record in one field only; encoding itself does no checking.
  const auto with = [&](auto change) {
    UpdateTrial t = trial;
    change(t);
    return encode_trial(t);
  };
  const std::string good = encode_trial(trial);
  // The cases show a record of NUL-ended fields led by a format tag: dropping the last byte,
  // adding a field, or swapping the text before the first NUL must all fail, as must any field
  // that breaks its own rule.
  const std::pair<const char*, std::string> refused[] = {
      {"empty", ""},
      {"cut short", good.substr(0, good.size() - 1)},
      {"a field more", good + "x" + std::string(1, '\0')},
      {"another format", "korvexa-update-trial-2" + good.substr(good.find('\0'))},
      {"relative folder", with([](UpdateTrial& t) { t.folder = "opt/korvexa"; })},
      {"folder with ..", with([](UpdateTrial& t) { t.folder = "/opt/x/../korvexa"; })},
      {"root folder", with([](UpdateTrial& t) { t.folder = "/"; })},
      {"kept elsewhere", with([](UpdateTrial& t) { t.kept_name = "../.korvexa.update-Ab3dE9"; })},
      {"kept of another name", with([](UpdateTrial& t) { t.kept_name = ".other.update-Ab3dE9"; })},
      {"short digest", with([](UpdateTrial& t) { t.package_digest = "abc"; })},
      {"upper-case digest", with([](UpdateTrial& t) { t.package_digest = std::string(64, 'A'); })},
      {"empty version", with([](UpdateTrial& t) { t.version = ""; })},
      {"version with a line feed", with([](UpdateTrial& t) { t.version = "0.1.2\nx"; })},
  };
  for (const auto& [what, bytes] : refused) EXPECT_FALSE(decode_trial(bytes)) << what;
}

// The pipe named in the environment is taken once, only as the kind of end
// asked for, and the variable never reaches a child.
TEST(InheritedPipe, IsTakenOnlyWhenItIsThePipeEndAskedFor) {
  // A real pipe provides one end of each kind, and /dev/null stands for an open descriptor that is
  // no pipe.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const int file = ::open("/dev/null", O_RDONLY);
  struct Case {
    std::string value;
    bool for_writing;
    int expected;  // -1: refused
  };
  // A read end is accepted only for reading and a write end only for writing; descriptor 2, a
  // closed number, trailing text and an empty value are all refused.
  const Case cases[] = {
      {std::to_string(ends[0]), false, ends[0]},
      {std::to_string(ends[1]), true, ends[1]},
      {std::to_string(ends[0]), true, -1},
      {std::to_string(ends[1]), false, -1},
      {std::to_string(file), false, -1},
      {"2", false, -1},
      {"999", false, -1},
      {"3x", false, -1},
      {"", false, -1},
  };
  for (const auto& c : cases) {
    ::setenv(kHealthFdVariable, c.value.c_str(), 1);
    UniqueFd taken = take_inherited_pipe(kHealthFdVariable, c.for_writing);
    // The variable is removed on every call, whether the descriptor was taken or refused, so it
    // cannot be passed on.
    EXPECT_EQ(std::getenv(kHealthFdVariable), nullptr) << c.value;
    EXPECT_EQ(taken.get(), c.expected) << c.value;
    if (taken) {
      // A taken descriptor must be close-on-exec, so programs started later do not inherit it.
      EXPECT_EQ(::fcntl(taken.get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC) << c.value;
      // Releases ownership so UniqueFd does not close the end; the closes at the end of the test
      // would otherwise act on an already closed number.
      taken.release();  // closed below
    }
  }
  // With the variable unset after the loop, the result is an empty UniqueFd.
  EXPECT_FALSE(take_inherited_pipe(kHealthFdVariable, false));  // not set at all
  ::close(ends[0]);
  ::close(ends[1]);
  ::close(file);
}

TEST(StateFolder, FollowsTheBaseDirectoryRules) {
  // An absolute first argument is used as the state base; null or relative falls back to home plus
  // ".local/state", a relative home with no usable base gives an empty path, and an application
  // name of "../up" is refused with an empty path.
  EXPECT_EQ(state_folder("/x/state", "/home/an", "nl.korvexa.desktop"),
            fs::path("/x/state/nl.korvexa.desktop"));
  EXPECT_EQ(state_folder(nullptr, "/home/an", "nl.korvexa.desktop"),
            fs::path("/home/an/.local/state/nl.korvexa.desktop"));
  EXPECT_EQ(state_folder("relative", "/home/an", "nl.korvexa.desktop"),
            fs::path("/home/an/.local/state/nl.korvexa.desktop"));
  EXPECT_EQ(state_folder(nullptr, "relative", "nl.korvexa.desktop"), fs::path());
  EXPECT_EQ(state_folder("/x", "/home/an", "../up"), fs::path());
}

TEST(FailedUpdates, AreRememberedPrivatelyAndTheNoticeIsTakenOnce) {
  TempDir temp;
  const fs::path state = temp / "state/nl.korvexa.desktop";
  // Before anything is written the list is empty, with no error for the missing folder.
  EXPECT_TRUE(failed_updates(state).empty());
  ASSERT_TRUE(remember_failed_update(state, kDigest));
  ASSERT_TRUE(remember_failed_update(state, std::string(64, 'b')));
  // A value not shaped like a digest, here holding a line feed, is refused and adds nothing.
  EXPECT_FALSE(remember_failed_update(state, "not a digest\nwith a line"));
  // Digests come back in the order they were remembered.
  EXPECT_EQ(failed_updates(state), (Strings{kDigest, std::string(64, 'b')}));
  struct stat st {};
  ASSERT_EQ(::stat((state / "failed-updates").c_str(), &st), 0);
  // Writing creates the file as 0600 and its folder as 0700.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(state.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The notice can be taken once: the take after leaving it returns the version, the next one
  // nothing.
  EXPECT_FALSE(take_rollback_notice(state));
  ASSERT_TRUE(leave_rollback_notice(state, "0.1.2"));
  EXPECT_EQ(take_rollback_notice(state), std::optional<std::string>("0.1.2"));
  EXPECT_FALSE(take_rollback_notice(state));

  // A link planted in the file's place is neither followed nor written through.
  TempDir outside;
  testing::write_file(outside / "target", "theirs");
  fs::remove(state / "failed-updates");
  // The file is replaced by a link to an outside file; remembering must fail, reading must see
  // nothing, and the outside file keeps its text.
  fs::create_symlink(outside / "target", state / "failed-updates");
  EXPECT_FALSE(remember_failed_update(state, kDigest));
  EXPECT_TRUE(failed_updates(state).empty());
  EXPECT_EQ(testing::read_file(outside / "target"), "theirs");
}

}  // namespace
}  // namespace kx::updates
