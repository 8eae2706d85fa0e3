/*
 * Unpacks a small gzip tar into a temporary folder and checks the list of files it reports. Damage
 * is then done to one file on disk, and check_unpacked must find it. Separately,
 * unpacked_disk_size is checked against the archive's headers alone and against ArchiveLimits.
 * Every case builds its own folder, so damage never leaks into the next case.
 */
#include "updates/archive_unpack.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/unique_fd.h"
#include "updates/fixtures/minisign_tool.h"
#include "updates/fixtures/tar_writer.h"
#include "updates/fixtures/temp_dir.h"

namespace kx::updates {
namespace {

namespace fs = std::filesystem;
using testing::bytes_of;
using testing::tar_file;
using testing::tar_folder;
using testing::tar_link;

// 20000 bytes need five 4096-byte blocks (5 × 4096 = 20480).
const std::string kLibrary(20000, 'L');

// Every entry lies under the one top folder "top/", which unpacking strips: "top/lib/libkx.so" is
// reported as "lib/libkx.so".
std::string small_bundle() {
  return testing::make_tar_gz({tar_folder("top/"), tar_folder("top/lib/"),
                               tar_file("top/lib/libkx.so", kLibrary), tar_file("top/empty", ""),
                               tar_link("top/lib/libkx.so.1", "libkx.so")});
}

const UnpackRules kBundleRules{.format = ArchiveFormat::GzipTar,
                               .links = true,
                               .single_top_folder = true,
                               .limits = {},
                               .after_entry = {}};

// What the disk may do to a file after it was written: each is found by
// reading the files back, though every size the writer was told stays right.
TEST(CheckUnpacked, FilesThatDifferFromTheirEntriesAreFound) {
  struct Case {
    const char* what;
    void (*damage)(const fs::path& library);
    const char* error;  // nullptr: still whole
  };
  const Case cases[] = {
      {"untouched", [](const fs::path&) {}, nullptr},
      {"zeros at the end, size kept",
       [](const fs::path& p) {
         // Shrinking and then regrowing leaves zeros after byte 8192 but keeps the size at 20000,
         // so only comparing the contents finds it.
         fs::resize_file(p, 8192);
         fs::resize_file(p, 20000);
       },
       "differs from the archive"},
      {"cut short", [](const fs::path& p) { fs::resize_file(p, 100); }, "holds 100 bytes"},
      {"replaced by a link",
       [](const fs::path& p) {
         // libkx.so.1 already links to libkx.so, so the new link and the old one point at each
         // other.
         fs::remove(p);
         fs::create_symlink("libkx.so.1", p);
       },
       "cannot read back"},
      {"gone", [](const fs::path& p) { fs::remove(p); }, "cannot read back"},
  };
  const std::string package = small_bundle();
  for (const auto& c : cases) {
    testing::TempDir folder;
    auto files = unpack_archive(bytes_of(package), folder.path(), kBundleRules);
    ASSERT_TRUE(files) << files.error();
    ASSERT_EQ(files->size(), 2u);
    EXPECT_EQ((*files)[0].path, "lib/libkx.so");
    EXPECT_EQ((*files)[0].size, kLibrary.size());
    c.damage(folder / "lib/libkx.so");
    // check_unpacked reads the listed paths relative to this folder descriptor.
    UniqueFd fd(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    auto checked = check_unpacked(fd.get(), *files);
    if (!c.error) {
      EXPECT_TRUE(checked) << c.what << ": " << checked.error();
    } else {
      ASSERT_FALSE(checked) << c.what;
      EXPECT_NE(checked.error().find(c.error), std::string::npos)
          << c.what << ": " << checked.error();
    }
  }
}

TEST(UnpackedDiskSize, CountsBlocksFromTheHeadersAndKeepsToTheLimits) {
  const std::string package = small_bundle();
  // Five entries of a block each, and the library's 20000 bytes in five blocks.
  auto size = unpacked_disk_size(bytes_of(package), ArchiveFormat::GzipTar, {});
  ASSERT_TRUE(size) << size.error();
  EXPECT_EQ(*size, 10u * 4096);

  struct Case {
    ArchiveLimits limits;
    const char* error;
  };
  // The bundle has 5 entries, 20000 bytes in its largest file and 40960 bytes on disk. Each case
  // sets one limit below these (4, 1000, 10000) and leaves the others roomy.
  const Case cases[] = {
      {{.max_entries = 4, .max_entry_bytes = 1 << 20, .max_total_bytes = 1 << 20},
       "too many entries"},
      {{.max_entries = 100, .max_entry_bytes = 1000, .max_total_bytes = 1 << 20},
       "larger than allowed"},
      {{.max_entries = 100, .max_entry_bytes = 1 << 20, .max_total_bytes = 10000},
       "more than allowed"},
  };
  for (const auto& c : cases) {
    auto refused = unpacked_disk_size(bytes_of(package), ArchiveFormat::GzipTar, c.limits);
    ASSERT_FALSE(refused) << c.error;
    EXPECT_NE(refused.error().find(c.error), std::string::npos) << refused.error();
  }
  // A package cut to 30 bytes ends inside the compressed stream, so counting must fail rather than
  // report a partial size.
  EXPECT_FALSE(unpacked_disk_size(bytes_of(package.substr(0, 30)), ArchiveFormat::GzipTar, {}));
}

}  // namespace
}  // namespace kx::updates
