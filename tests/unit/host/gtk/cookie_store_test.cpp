// The cookie file's folder and file on a real file system, as other hands or
// earlier versions may have left them.

#include "host/gtk/cookie_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace kx::host::gtk {
namespace {

namespace fs = std::filesystem;

// Uses lstat, so a link reports its own bits rather than its target's; the mask keeps permission,
// setuid, setgid and sticky bits. A missing path fails the expectation and then yields 0 from the
// zeroed struct.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// A missing or unreadable file reads as empty, which is what the cases expect of a freshly made
// cookie file.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates or truncates, and opens through a link like any ofstream, so it is only used on paths
// the test made itself.
void write(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// Each test gets a fresh root under /tmp; folder_ lies two levels below it, so its parent "data"
// must be made too, and precious_ sits outside "data" so that cleaning between cases never touches
// it.
class CookieFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kx-cookie-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    folder_ = root_ / "data" / "nl.korvexa.desktop";
    file_ = folder_ / kCookieFileName;
    // Something of the user's elsewhere that a planted link points at.
    precious_ = root_ / "precious";
    write(precious_, "keep me");
    ::chmod(precious_.c_str(), 0644);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_, folder_, file_, precious_;
};

// Each case lays out a starting state, runs prepare_cookie_file, then checks the same end state:
// folder 0700, a regular 0600 file, private sidecars, and precious_ untouched.
TEST_F(CookieFile, PreparedFromWhatEverLayThere) {
  struct Case {
    const char* why;
    std::function<void(const fs::path& folder, const fs::path& file, const fs::path& precious)>
        before;
    // Empty means a new file was made in place of whatever lay there.
    std::string content_after;  // of the cookie file
  };
  const Case cases[] = {
      {"a first start: folder and file made", [](auto&, auto&, auto&) {}, ""},
      {"an earlier version's file is kept, its loose bits and the folder's tightened",
       [](const fs::path& folder, const fs::path& file, auto&) {
         fs::create_directories(folder);
         ::chmod(folder.c_str(), 0755);
         write(file, "SQLite format 3");
         ::chmod(file.c_str(), 0644);
         write(fs::path(file) += "-journal", "j");
         ::chmod((fs::path(file) += "-journal").c_str(), 0666);
       },
       "SQLite format 3"},
      {"a planted link in its place is removed, never followed",
       [](const fs::path& folder, const fs::path& file, const fs::path& precious) {
         fs::create_directories(folder);
         fs::create_symlink(precious, file);
       },
       ""},
      {"a planted journal link is removed, so no stale journal is read back",
       [](const fs::path& folder, const fs::path& file, const fs::path& precious) {
         fs::create_directories(folder);
         // Both the journal and the WAL name are planted as links; the loop below requires that
         // any sidecar left is a regular 0600 file.
         fs::create_symlink(precious, fs::path(file) += "-journal");
         fs::create_symlink(precious, fs::path(file) += "-wal");
       },
       ""},
      {"a hard link to another file is not taken for the cookie file",
       [](const fs::path& folder, const fs::path& file, const fs::path& precious) {
         fs::create_directories(folder);
         // The hard link shares precious_'s inode, so the expected empty content and unchanged
         // "keep me" at 0644 show that a different file took its place.
         fs::create_hard_link(precious, file);
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // root_ and precious_ persist across cases, so the checks on precious_ catch any earlier case
    // that wrote through a link or changed its mode.
    fs::remove_all(root_ / "data");
    c.before(folder_, file_, precious_);

    auto path = prepare_cookie_file(folder_.string());
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, file_.string());
    EXPECT_EQ(mode_of(folder_), 0700u);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file_)));
    EXPECT_EQ(mode_of(file_), 0600u);
    EXPECT_EQ(read(file_), c.content_after);
    // Sidecars are optional; symlink_status keeps a remaining link from being judged by its
    // target.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
      const fs::path sidecar = fs::path(file_) += suffix;
      if (fs::exists(fs::symlink_status(sidecar))) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(sidecar))) << suffix;
        EXPECT_EQ(mode_of(sidecar), 0600u) << suffix;
      }
    }
    EXPECT_EQ(read(precious_), "keep me");
    EXPECT_EQ(mode_of(precious_), 0644u);
    // A second start finds it as the first left it.
    ASSERT_TRUE(prepare_cookie_file(folder_.string()));
    EXPECT_EQ(read(file_), c.content_after);
  }
}

TEST_F(CookieFile, RefusedWhereItCannotBeMadeSafe) {
  // A folder that is a link: whatever it points at is not ours to trust.
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directories(elsewhere);
  ::chmod(elsewhere.c_str(), 0755);
  fs::create_directories(folder_.parent_path());
  // folder_ becomes a link to a 0755 folder: preparation must fail without creating the cookie
  // file there or tightening its mode.
  fs::create_directory_symlink(elsewhere, folder_);
  EXPECT_FALSE(prepare_cookie_file(folder_.string()));
  EXPECT_FALSE(fs::exists(elsewhere / kCookieFileName));
  EXPECT_EQ(mode_of(elsewhere), 0755u);

  // A folder in the file's place is not removed.
  fs::remove(folder_);
  // A real folder now stands at the cookie file's path, with content below it, so it cannot be
  // taken for the file.
  fs::create_directories(file_ / "inside");
  EXPECT_FALSE(prepare_cookie_file(folder_.string()));
  EXPECT_TRUE(fs::exists(file_ / "inside"));
}

}  // namespace
}  // namespace kx::host::gtk
