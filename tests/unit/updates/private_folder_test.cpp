/*
 * Checks that create_private_folder gives a fresh directory with mode 0700 and a new name on every
 * call. It also checks that write_new_file creates files only where nothing exists yet, refusing
 * an existing name, a symlink and a path that leaves the folder.
 */
#include "updates/private_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "updates/fixtures/minisign_tool.h"
#include "updates/fixtures/temp_dir.h"

namespace kx::updates {
namespace {

namespace fs = std::filesystem;
using testing::bytes_of;
using testing::TempDir;

// lstat reads a symlink's own mode, and masking with 07777 keeps the permission plus setuid,
// setgid and sticky bits, so 0700 means exactly owner rwx.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

TEST(PrivateFolder, NewFilesNeverReuseOrFollowWhatIsThere) {
  TempDir temp;
  auto folder = create_private_folder(temp.path(), "Korvexa-0.2.0-updater-");
  ASSERT_TRUE(folder) << folder.error();
  auto second = create_private_folder(temp.path(), "Korvexa-0.2.0-updater-");
  ASSERT_TRUE(second);
  EXPECT_NE(*folder, *second);
  EXPECT_EQ(mode_of(*folder), 0700u);

  const auto data = bytes_of("payload");
  ASSERT_TRUE(write_new_file(*folder, "a.exe", data));
  EXPECT_FALSE(write_new_file(*folder, "a.exe", data));  // exists already

  testing::write_file(temp / "target", "untouched");
  // The link points outside the folder; the write must fail and leave the target's contents as
  // they were.
  fs::create_symlink(temp / "target", *folder / "link.exe");
  EXPECT_FALSE(write_new_file(*folder, "link.exe", data));
  EXPECT_EQ(testing::read_file(temp / "target"), "untouched");

  EXPECT_FALSE(write_new_file(*folder, "../escape.exe", data));
  // A folder prefix containing a slash is refused.
  EXPECT_FALSE(create_private_folder(temp.path(), "a/b-"));
}

}  // namespace
}  // namespace kx::updates
