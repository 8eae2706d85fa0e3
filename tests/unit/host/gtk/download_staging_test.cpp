/*
 * Tests three download parts against real temporary folders: choose_download_folder picks and
 * makes the folder, StagedDownload stages a download and places it, and remove_left_over_stages
 * clears what a killed shell left. A StagedDownload is made by create in a private 0700 folder
 * named kPrefix plus random letters, directly inside the destination. The web view writes at
 * path(), and place() moves the result to the intended name or to the first free "name (n).ext",
 * removing the stage. discard(), or destruction without place(), removes only the stage's own
 * files. remove_left_over_stages must recognise exactly the stage folders create makes, and
 * nothing else.
 */
#include "host/gtk/download_staging.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/rules/download_name.h"

namespace kx::host::gtk {
namespace {

namespace fs = std::filesystem;

// Throws rather than asserting, because gtest's ASSERT macros work only in functions returning
// void. The destructor ignores errors, so cleanup never throws.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "kx-download-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write(const fs::path& path, std::string_view content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sorted so comparisons do not depend on directory order. Not recursive: stage folders count as
// one name each, including dot-names.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Passed both to create and to remove_left_over_stages, so the two must agree on naming. Among the
// test's stage names, those removed carry exactly eight letters or digits after the prefix;
// "bad-name", eight characters with a dash, is kept.
constexpr std::string_view kPrefix = ".kx-staging-";

// Failures surface as exceptions, so a helper can be used inside threads and expressions.
StagedDownload staged(const fs::path& folder, std::string_view name) {
  auto s = StagedDownload::create(folder.string(), name, kPrefix);
  if (!s) throw std::runtime_error(s.error());
  return std::move(s).value();
}

// The web view writing a complete download.
std::string download(const fs::path& folder, std::string_view name, std::string_view content) {
  // The whole content is written before place(), as a finished download would be.
  StagedDownload s = staged(folder, name);
  write(s.path(), content);
  auto placed = s.place();
  if (!placed) throw std::runtime_error(placed.error());
  return *placed;
}

TEST(DownloadFolder, TheUsersFolderElseDownloadsInHome) {
  TempFolder tmp;
  const std::string home = tmp.path().string();
  // Two levels are missing, so choose_download_folder must make both "a" and "Neerladen".
  const fs::path missing = tmp.path() / "a" / "Neerladen";
  EXPECT_EQ(choose_download_folder(missing.string(), home), missing.string());
  EXPECT_TRUE(fs::is_directory(missing));
  // Already there.
  EXPECT_EQ(choose_download_folder(missing.string(), home), missing.string());
  // A usable folder of the user's means no fallback is made.
  EXPECT_FALSE(fs::exists(tmp.path() / "Downloads"));

  // None set (GLib then names the home folder itself), or none that can be
  // made or used: "Downloads" in the home folder, made private.
  write(tmp.path() / "file", "x");
  const std::string fallback = (tmp.path() / "Downloads").string();
  // Rejected in turn: none, empty, the home folder with and without a trailing slash, a relative
  // name, a file, and a path below a file.
  for (const std::optional<std::string>& xdg :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>(home), std::optional<std::string>(home + "/"),
        std::optional<std::string>("Downloads"),
        std::optional<std::string>((tmp.path() / "file").string()),
        std::optional<std::string>((tmp.path() / "file" / "Downloads").string())}) {
    EXPECT_EQ(choose_download_folder(xdg, home), fallback) << xdg.value_or("(none)");
  }
  struct stat st {};
  ASSERT_EQ(::stat(fallback.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Falling back never overwrote the file named by the user's setting.
  EXPECT_EQ(read(tmp.path() / "file"), "x");

  // One the user made keeps its mode.
  TempFolder other;
  fs::create_directory(other.path() / "Downloads");
  fs::permissions(other.path() / "Downloads", fs::perms(0755));
  EXPECT_EQ(choose_download_folder(std::nullopt, other.path().string()),
            (other.path() / "Downloads").string());
  ASSERT_EQ(::stat((other.path() / "Downloads").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  // Where not even that can be made, the home folder itself.
  write(other.path() / "file", "x");
  // Home is itself a file here, so "Downloads" can't be made under it, and the home path is
  // returned unchanged.
  EXPECT_EQ(choose_download_folder(std::nullopt, (other.path() / "file").string()),
            (other.path() / "file").string());
}

TEST(StagedDownload, IsWrittenInAPrivateFolderAndPlacedUnderItsName) {
  TempFolder folder;
  StagedDownload s = staged(folder.path(), "rapport.pdf");
  // The staged file's parent is the stage; it must sit directly in the destination, carry the
  // prefix and be 0700.
  const fs::path stage = fs::path(s.path()).parent_path();
  EXPECT_EQ(stage.parent_path(), folder.path());
  EXPECT_TRUE(stage.filename().string().starts_with(kPrefix));
  struct stat st {};
  ASSERT_EQ(::stat(stage.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(s.intended_path(), (folder.path() / "rapport.pdf").string());

  write(s.path(), "pdf");
  auto placed = s.place();
  ASSERT_TRUE(placed) << placed.error();
  EXPECT_EQ(*placed, (folder.path() / "rapport.pdf").string());
  EXPECT_EQ(read(*placed), "pdf");
  // Only the placed name remains, so place() also removed the stage folder.
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"rapport.pdf"});
}

TEST(StagedDownload, NeverReplacesOrFollowsWhatIsThere) {
  TempFolder tmp;
  const fs::path folder = tmp.path() / "Downloads";
  fs::create_directory(folder);
  write(tmp.path() / "target", "secret");
  write(folder / "a.txt", "first");
  // Links, dangling or not, and a folder each make a name taken; a "(4).txt.wkdownload" beside it
  // does not. So "a.txt" goes to "a (4).txt": 0, 1, 2 and 3 are taken.
  fs::create_symlink(tmp.path() / "target", folder / "a (1).txt");
  fs::create_symlink(tmp.path() / "nowhere", folder / "a (2).txt");
  fs::create_directory(folder / "a (3).txt");
  // The web view's own names beside a destination are no concern either.
  write(folder / "a (4).txt.wkdownload", "mine");

  EXPECT_EQ(download(folder, "a.txt", "new"), (folder / "a (4).txt").string());
  EXPECT_EQ(read(folder / "a (4).txt"), "new");
  EXPECT_EQ(read(folder / "a.txt"), "first");
  EXPECT_EQ(read(tmp.path() / "target"), "secret");
  EXPECT_TRUE(fs::is_symlink(folder / "a (1).txt"));
  EXPECT_TRUE(fs::is_symlink(folder / "a (2).txt"));
  // The dangling link was not followed, since its target was never created.
  EXPECT_FALSE(fs::exists(tmp.path() / "nowhere"));
  EXPECT_TRUE(fs::is_directory(folder / "a (3).txt"));
  EXPECT_EQ(read(folder / "a (4).txt.wkdownload"), "mine");
}

TEST(StagedDownload, ANameTakenWhileTheDownloadRunsIsLeftAlone) {
  TempFolder folder;
  StagedDownload s = staged(folder.path(), "rapport.pdf");
  write(s.path(), "download");
  // The name is taken after create but before place(), so the free name is chosen at place() time:
  // "rapport (1).pdf".
  write(folder.path() / "rapport.pdf", "saved meanwhile");
  auto placed = s.place();
  ASSERT_TRUE(placed) << placed.error();
  EXPECT_EQ(*placed, (folder.path() / "rapport (1).pdf").string());
  EXPECT_EQ(read(folder.path() / "rapport.pdf"), "saved meanwhile");
  EXPECT_EQ(read(*placed), "download");
}

TEST(StagedDownload, DownloadsOfOneNameAtOnceEachGetAName) {
  TempFolder folder;
  write(folder.path() / "a.csv", "the user's");
  constexpr int kThreads = 8;
  constexpr int kEach = 25;
  std::mutex mutex;
  std::vector<std::string> placed;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Each download writes a different number (0 to 199), so distinct contents prove no
        // download overwrote another.
        const std::string path = download(folder.path(), "a.csv", std::to_string(t * kEach + i));
        std::lock_guard lock(mutex);
        placed.push_back(path);
      }
    });
  }
  for (auto& t : threads) t.join();

  std::set<std::string> contents;
  for (const auto& path : placed) contents.insert(read(path));
  EXPECT_EQ(std::set<std::string>(placed.begin(), placed.end()).size(), placed.size());
  EXPECT_EQ(contents.size(), static_cast<std::size_t>(kThreads * kEach));
  // 200 placed files plus the user's, so no stage folder remains; "a (200).csv" existing with 200
  // distinct paths means the numbers are contiguous.
  EXPECT_EQ(names_in(folder.path()).size(), static_cast<std::size_t>(kThreads * kEach + 1));
  EXPECT_EQ(read(folder.path() / "a.csv"), "the user's");
  EXPECT_TRUE(fs::exists(folder.path() / ("a (" + std::to_string(kThreads * kEach) + ").csv")));
}

TEST(StagedDownload, ADiscardedDownloadTakesOnlyItsOwnFiles) {
  TempFolder folder;
  write(folder.path() / "groot.bin", "the user's");
  write(folder.path() / "groot.bin.wkdownload", "the user's too");
  const auto before = names_in(folder.path());

  StagedDownload s = staged(folder.path(), "groot.bin");
  // The web view's part file beside the staged path is the stage's own and goes with discard();
  // same-named user files in the destination stay.
  write(s.path() + ".wkdownload", "half");
  s.discard();
  EXPECT_EQ(names_in(folder.path()), before);
  EXPECT_EQ(read(folder.path() / "groot.bin"), "the user's");
  // Once discarded, there is nothing left to place.
  EXPECT_FALSE(s.place());

  // Gone without being placed: discarded too.
  {
    StagedDownload dropped = staged(folder.path(), "groot.bin");
    write(dropped.path(), "half");
  }
  EXPECT_EQ(names_in(folder.path()), before);

  // A file in the private folder that the web view did not write stays, and
  // so does the folder then.
  StagedDownload odd = staged(folder.path(), "groot.bin");
  // A file the web view did not write keeps the stage, which then counts as one extra name.
  write(fs::path(odd.path()).parent_path() / "other", "?");
  odd.discard();
  EXPECT_EQ(names_in(folder.path()).size(), before.size() + 1);
}

TEST(StagedDownload, NothingWrittenIsNothingPlaced) {
  TempFolder folder;
  StagedDownload s = staged(folder.path(), "a.txt");
  EXPECT_FALSE(s.place());
  s.discard();
  EXPECT_TRUE(names_in(folder.path()).empty());
  // Creating in a folder that does not exist fails rather than making it.
  EXPECT_FALSE(StagedDownload::create((folder.path() / "missing").string(), "a.txt", kPrefix));
}

// What a shell killed during a download leaves: its private folder with a part.
fs::path left_over(const fs::path& folder, std::string_view letters = "Ab3dE6gH") {
  // Mimics a stage: prefix plus eight letters or digits, mode 0700. A second call on the same name
  // reuses the folder, since create_directory does not fail when it already exists.
  const fs::path stage = folder / (std::string(kPrefix) + std::string(letters));
  fs::create_directory(stage);
  fs::permissions(stage, fs::perms(0700));
  return stage;
}

TEST(LeftOverStages, OnlyTheShellsOwnAreRemoved) {
  TempFolder tmp;
  const fs::path folder = tmp.path() / "Downloads";
  fs::create_directory(folder);
  write(tmp.path() / "precious", "the user's");

  // Removed: what the shell wrote, in any state a kill leaves it in.
  write(left_over(folder, "aaaaaaa1") / "groot.bin.wkdownload", "half");
  // A finished file plus an older "~" part; both are names the web view writes, so the stage still
  // counts as the shell's.
  const fs::path two = left_over(folder, "aaaaaaa2");
  write(two / "groot.bin", "all");
  write(two / "groot.bin.wkdownload~", "old part");
  left_over(folder, "aaaaaaa3");  // killed before anything was written

  // Kept: everything else.
  const fs::path link_target = tmp.path() / "target";
  fs::create_directory(link_target);
  write(link_target / "a.pdf", "the user's");
  // A link bearing a stage name is kept, and its target folder is not emptied.
  fs::create_directory_symlink(link_target, folder / (std::string(kPrefix) + "bbbbbbb1"));
  write(left_over(folder, "bbbbbbb2") / "notes.txt", "not a name the web view writes beside");
  write(left_over(folder, "bbbbbbb2") / "other.txt", "another");
  // Kept: a subfolder, a link, a hard link to precious and a 0755 stage. Each breaks the shape a
  // killed download leaves.
  const fs::path sub = left_over(folder, "bbbbbbb3");
  fs::create_directory(sub / "map");
  const fs::path linked = left_over(folder, "bbbbbbb4");
  fs::create_symlink(tmp.path() / "precious", linked / "a.pdf");
  const fs::path hard = left_over(folder, "bbbbbbb5");
  fs::create_hard_link(tmp.path() / "precious", hard / "a.pdf");
  const fs::path open_mode = left_over(folder, "bbbbbbb6");
  write(open_mode / "a.pdf", "x");
  fs::permissions(open_mode, fs::perms(0755));
  // Wrong suffix lengths, a dash, no prefix, another prefix, and below a regular file of a valid
  // stage name: none is removed.
  for (const std::string& name :
       {std::string(kPrefix) + "short", std::string(kPrefix) + "toolong123",
        std::string(kPrefix) + "bad-name", std::string("Ab3dE6gH"),
        std::string(".other-download-Ab3dE6gH")}) {
    fs::create_directory(folder / name);
    fs::permissions(folder / name, fs::perms(0700));
    write(folder / name / "a.pdf", "x");
  }
  write(folder / (std::string(kPrefix) + "cccccccc"), "a file of that name");
  const auto kept = names_in(folder);

  // Only aaaaaaa1 to aaaaaaa3 qualify, so the count is 3, and every other name survives in the
  // same order.
  EXPECT_EQ(remove_left_over_stages(folder.string(), kPrefix), 3);
  std::vector<std::string> expected;
  for (const std::string& name : kept) {
    if (!name.starts_with(std::string(kPrefix) + "aaaaaaa")) expected.push_back(name);
  }
  EXPECT_EQ(names_in(folder), expected);
  EXPECT_EQ(names_in(link_target), std::vector<std::string>{"a.pdf"});
  EXPECT_EQ(read(tmp.path() / "precious"), "the user's");
  EXPECT_EQ(read(hard / "a.pdf"), "the user's");
  EXPECT_EQ(read(open_mode / "a.pdf"), "x");

  // Nothing to do, and no folder at all.
  EXPECT_EQ(remove_left_over_stages(folder.string(), kPrefix), 0);
  // A missing folder is no error; nothing is removed.
  EXPECT_EQ(remove_left_over_stages((tmp.path() / "missing").string(), kPrefix), 0);
}

TEST(LeftOverStages, TheFoldersStagedDownloadMakesAreRecognised) {
  // As if the shell had died with this download running.
  TempFolder folder;
  // s is still alive when its stage is removed here; its destructor then runs on a folder already
  // gone.
  StagedDownload s = staged(folder.path(), "rapport.pdf");
  write(s.path() + ".wkdownload", "half");
  EXPECT_EQ(remove_left_over_stages(folder.path().string(), kPrefix), 1);
  EXPECT_TRUE(names_in(folder.path()).empty());
}

}  // namespace
}  // namespace kx::host::gtk
