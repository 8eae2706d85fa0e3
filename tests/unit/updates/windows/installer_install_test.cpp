/*
 * Drives install_with_installer end to end against a fake launcher: the package is verified
 * against a minisign signature, its format is detected from its first bytes, it is written or
 * unpacked into a private update folder under the temp folder, and then the before-exit hook, the
 * launch and the exit hook run in that order. InstallTest shares one suite-wide key and records
 * hook calls and launch commands in events_, so each test can check both what was written and the
 * order of the steps. Zip tests cover choosing the installer, refusing or skipping unsafe entries,
 * and size caps; failure tests check that no hooks run and the folder is removed.
 */
#include "updates/windows/installer_install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "updates/fixtures/child_process.h"
#include "updates/fixtures/minisign_tool.h"
#include "updates/fixtures/zip_writer.h"
#include "updates/windows/zip_extract.h"

namespace kx::updates::windows {
namespace {

namespace fs = std::filesystem;
using testing::bytes_of;
using testing::MinisignKey;
using testing::TempDir;
using testing::ZipEntry;
using Strings = std::vector<std::string>;
using std::string_literals::operator""s;

// Begins with "MZ", which format detection treats as NSIS; the rest is filler.
const std::string kExe = "MZ\x90\x00 fake NSIS installer"s;
// Begins with the signature the format test maps to MSI, followed by filler.
const std::string kMsi = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 fake MSI"s;

// Records the launch and where it happened among the other hooks.
class RecordingLauncher final : public InstallerLauncher {
 public:
  // Shares the fixture's event list with the hooks, so a launch shows up in order between
  // before_exit and the exit call.
  explicit RecordingLauncher(Strings& events) : events_(events) {}
  Result<void> launch(const InstallerCommand& command) override {
    events_.push_back("launch");
    commands.push_back(command);
    // Simulates a failed start with a fixed message that the launch-failure test looks for.
    if (refuse) return fail("ShellExecuteW returned 2");
    return {};
  }
  std::vector<InstallerCommand> commands;
  bool refuse = false;

 private:
  Strings& events_;
};

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  // lstat reports a link's own mode rather than its target's; the mask keeps permission and
  // special bits only.
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

std::vector<fs::path> entries_of(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
  return out;
}

class InstallTest : public ::testing::Test {
 protected:
  // One key is made for the whole suite and deleted after its last test.
  static void SetUpTestSuite() { key_ = new MinisignKey(); }
  static void TearDownTestSuite() { delete key_; }
  static MinisignKey* key_;

  UpdateOffer offer_for(const std::string& package) {
    UpdateOffer offer;
    offer.version = "0.2.0";
    offer.current_version = "0.1.1";
    offer.download_url = "https://d.example/Korvexa.msi";  // the name does not decide the kind
    // Signs the exact package bytes, and the trusted comment carries version 0.2.0 to match
    // offer.version, so verification with the version requirement passes unless the bytes change.
    offer.signature = key_->sign(package, {false, "timestamp:1\tversion:0.2.0"});
    offer.pubkey = key_->pubkey_base64();
    return offer;
  }

  // The exit hooks only record, so the test process keeps running; the environment answers
  // SYSTEMROOT only, which makes the msiexec path C:\Windows\System32\msiexec.exe.
  InstallerHooks hooks() {
    return InstallerHooks{
        .launcher = launcher_,
        .before_exit = [this] { events_.push_back("before_exit"); },
        .exit_process = [this](int status) { events_.push_back("exit:" + std::to_string(status)); },
        .read_env = [](std::string_view name) -> std::optional<std::string> {
          if (name == "SYSTEMROOT") return "C:\\Windows";
          return std::nullopt;
        },
        .temp_folder = temp_.path(),
        .app_name = "Korvexa",
        .process_args = {"korvexa://open/a b"},
    };
  }

  Result<void> install(const std::string& package, UpdateOffer offer) {
    return install_with_installer(offer, settings_, bytes_of(package), hooks());
  }
  Result<void> install(const std::string& package) { return install(package, offer_for(package)); }

  // The one update folder made by the install.
  fs::path update_folder() {
    // Expects exactly one entry, the folder made by the install; an empty path is returned when
    // there is none so the caller's checks fail without crashing.
    auto entries = entries_of(temp_.path());
    EXPECT_EQ(entries.size(), 1u);
    return entries.empty() ? fs::path() : entries[0];
  }

  TempDir temp_;
  InstallerSettings settings_;  // passive, as in the product
  Strings events_;
  // Declared after events_ so that the list it binds to is already constructed.
  RecordingLauncher launcher_{events_};
};
MinisignKey* InstallTest::key_ = nullptr;

TEST_F(InstallTest, NsisPackageIsWrittenThenStartedBeforeExit) {
  auto r = install(kExe);
  ASSERT_TRUE(r) << r.error();
  // before_exit runs before the launch, and exit with 0 only after the launch succeeded.
  EXPECT_EQ(events_, (Strings{"before_exit", "launch", "exit:0"}));

  fs::path folder = update_folder();
  // The folder name is app name, version and "updater-" followed by six random letters or digits.
  EXPECT_TRUE(std::regex_match(folder.filename().string(),
                               std::regex("Korvexa-0\\.2\\.0-updater-[A-Za-z0-9]{6}")))
      << folder;
  // Folder 0700 and installer 0600 keep the written package private to this user.
  EXPECT_EQ(mode_of(folder), 0700u);
  fs::path installer = folder / "Korvexa-0.2.0-installer.exe";
  EXPECT_EQ(testing::read_file(installer), kExe);
  EXPECT_EQ(mode_of(installer), 0600u);

  ASSERT_EQ(launcher_.commands.size(), 1u);
  EXPECT_EQ(launcher_.commands[0].program, installer.string());
  // Passive settings plus the process argument, quoted because it holds a space and "/".
  EXPECT_EQ(launcher_.commands[0].args,
            (Strings{"/P", "/UPDATE", "/R", "/ARGS", "\"korvexa://open/a b\""}));
}

TEST_F(InstallTest, MsiPackageGoesThroughMsiexec) {
  auto r = install(kMsi);
  ASSERT_TRUE(r) << r.error();
  fs::path package = update_folder() / "Korvexa-0.2.0-installer.msi";
  EXPECT_EQ(testing::read_file(package), kMsi);
  ASSERT_EQ(launcher_.commands.size(), 1u);
  EXPECT_EQ(launcher_.commands[0].program, "C:\\Windows\\System32\\msiexec.exe");
  // The MSI path is wrapped in quotes, and the launch arguments are passed as a property value
  // with quotes doubled.
  EXPECT_EQ(launcher_.commands[0].args,
            (Strings{"/i", "\"" + package.string() + "\"", "/passive", "/promptrestart",
                     "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS=\"\"\"korvexa://open/a b\"\"\""}));
}

TEST_F(InstallTest, InstallerSettingsReachTheCommandLine) {
  // Quiet mode switches to /S, and installer arguments come after the process arguments.
  settings_ = {.install_mode = InstallMode::Quiet, .installer_args = {"/NCRC"}};
  auto r = install(kExe);
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(launcher_.commands.size(), 1u);
  EXPECT_EQ(launcher_.commands[0].args,
            (Strings{"/S", "/UPDATE", "/R", "/ARGS", "\"korvexa://open/a b\"", "/NCRC"}));
}

TEST_F(InstallTest, ZipUsesTheFirstTopLevelExeOrMsi) {
  // Runs once with a plain zip and once with "PK00" in front, a leading marker that format
  // detection also accepts.
  for (bool spanned : {false, true}) {
    std::string zip = testing::make_zip({
        {"./", ""},  // must not loosen the folder's own mode
        {"readme.txt", "hello"},
        {"tools/", ""},
        {"tools/helper.exe", kExe},
        {"Korvexa-setup.msi", kMsi},
        {"Korvexa-setup.exe", kExe},
    });
    if (spanned) zip = "PK00" + zip;
    events_.clear();
    launcher_.commands.clear();
    // Each pass gets its own temp folder, so the two update folders never mix.
    TempDir temp;
    InstallerHooks h = hooks();
    h.temp_folder = temp.path();
    auto r = install_with_installer(offer_for(zip), settings_, bytes_of(zip), h);
    ASSERT_TRUE(r) << "spanned=" << spanned << ": " << r.error();
    ASSERT_EQ(launcher_.commands.size(), 1u);
    // The package argument is wrapped in quotes; dropping the first character leaves a path whose
    // parent is the update folder.
    fs::path folder = fs::path(launcher_.commands[0].args.at(1).substr(1)).parent_path();
    EXPECT_EQ(launcher_.commands[0].program, "C:\\Windows\\System32\\msiexec.exe");
    // The closing quote stays on the file name, hence the trailing quote in the expected value.
    EXPECT_EQ(fs::path(launcher_.commands[0].args.at(1)).filename(), "Korvexa-setup.msi\"");
    EXPECT_EQ(testing::read_file(folder / "tools/helper.exe"), kExe);
    EXPECT_EQ(testing::read_file(folder / "readme.txt"), "hello");
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(events_, (Strings{"before_exit", "launch", "exit:0"}));
  }
}

TEST_F(InstallTest, UnsafeZipEntriesLandNowhereOutsideTheFolder) {
  TempDir outside;
  const fs::path evil = outside / "evil.exe";
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
  };
  // Entries that climb out, are absolute, or pass through or are a link to an outside place.
  const Case cases[] = {
      {"dot-dot", {{"../evil.exe", kExe}, {"setup.exe", kExe}}},
      {"nested dot-dot", {{"a/../../evil.exe", kExe}, {"setup.exe", kExe}}},
      {"absolute", {{evil.string(), kExe}, {"setup.exe", kExe}}},
      {"symlink then through it",
       {{"link", outside.path().string(), true}, {"link/evil.exe", kExe}, {"setup.exe", kExe}}},
      {"symlink installer", {{"setup.exe", evil.string(), true}}},
  };
  for (const auto& c : cases) {
    events_.clear();
    launcher_.commands.clear();
    std::string zip = testing::make_zip(c.entries);
    auto r = install(zip);
    // Whether the install fails or succeeds, nothing may appear in the outside folder.
    EXPECT_FALSE(fs::exists(evil)) << c.what;
    EXPECT_TRUE(entries_of(outside.path()).empty()) << c.what;
    // An install may succeed by skipping the unsafe entries; then the installer must be a regular
    // file directly inside an update folder under temp_.
    if (r) {
      // Only the harmless parts were unpacked: the installer is the regular
      // setup.exe inside the update folder.
      ASSERT_EQ(launcher_.commands.size(), 1u) << c.what;
      fs::path program = launcher_.commands[0].program;
      EXPECT_EQ(program.filename(), "setup.exe") << c.what;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(program))) << c.what;
      EXPECT_EQ(program.parent_path().parent_path(), temp_.path()) << c.what;
      // Removed so the next case starts with an empty temp_, which its failure branch checks.
      fs::remove_all(program.parent_path());
    } else {
      EXPECT_TRUE(launcher_.commands.empty()) << c.what;
      EXPECT_TRUE(events_.empty()) << c.what;
      // A failed install runs no hooks, starts nothing and removes its update folder.
      EXPECT_TRUE(entries_of(temp_.path()).empty()) << c.what << ": failed installs clean up";
    }
  }
}

// Unpacked before without complaint: the second setup.exe silently replaced
// the first, so the installer started was not the one listed first.
TEST_F(InstallTest, ZipNamingAFileTwiceIsRefused) {
  // Two entries with the same name must be refused, with an error naming the file twice.
  auto r = install(testing::make_zip({{"setup.exe", kExe}, {"setup.exe", "MZ another installer"}}));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("names setup.exe twice"), std::string::npos) << r.error();
  EXPECT_TRUE(launcher_.commands.empty());
  EXPECT_TRUE(entries_of(temp_.path()).empty());
}

// Unpacked before with setup.exe reported as a file while a folder stood there.
TEST_F(InstallTest, ZipNamingAFileAgainAsAFolderIsRefused) {
  // A file followed by a folder entry of the same name is refused too, and nothing is left behind.
  auto r = install(testing::make_zip({{"setup.exe", kExe}, {"setup.exe/", ""}}));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("setup.exe"), std::string::npos) << r.error();
  EXPECT_TRUE(launcher_.commands.empty());
  EXPECT_TRUE(entries_of(temp_.path()).empty());
}

// A folder entry with mode 000 used to keep its owner out, so removing the
// update folder after a failed install failed and left it behind. Run where
// file modes bind even root.
TEST_F(InstallTest, ZipFolderWithModeZeroStillLetsTheUpdateFolderGo) {
  const std::string zip = testing::make_zip({
      {"locked/", "", false, 040000},
      {"locked/readme.txt", "no installer in here"},
  });
  const UpdateOffer offer = offer_for(zip);
  const InstallerHooks h = hooks();
  // Runs in a child process that reports by status: 3 when the set-up for file modes failed, 2
  // when the install wrongly succeeded, 1 when the update folder stayed, 0 when it was removed.
  auto end = testing::run_in_child([&] {
    if (!testing::obey_file_modes()) return 3;
    if (install_with_installer(offer, settings_, bytes_of(zip), h)) return 2;
    return entries_of(temp_.path()).empty() ? 0 : 1;
  });
  EXPECT_EQ(end.status, 0) << "1: update folder left behind, 2: installed, 3: set-up failed";

  TempDir folder;
  // Unpacking directly shows the zero-mode folder comes out as 0700.
  ASSERT_TRUE(extract_zip(bytes_of(zip), folder.path()));
  EXPECT_EQ(mode_of(folder / "locked"), 0700u);
}

TEST(ZipExtract, SizesAndEntriesAreCapped) {
  // Caps of three entries, 100 bytes per entry and 150 bytes overall.
  const ArchiveLimits limits{.max_entries = 3, .max_entry_bytes = 100, .max_total_bytes = 150};
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    const char* error;  // nullptr: unpacked
  };
  // Both limits are inclusive: 100 and 50 bytes pass, 101 fails on the entry cap and 100 plus 51
  // on the total; four entries, folder entries included, exceed three.
  const Case cases[] = {
      {"within the caps",
       {{"a.exe", std::string(100, 'a')}, {"b.exe", std::string(50, 'b')}},
       nullptr},
      {"one entry too large", {{"a.exe", std::string(101, 'a')}}, "a.exe is larger than allowed"},
      {"all together too large",
       {{"a.exe", std::string(100, 'a')}, {"b.exe", std::string(51, 'b')}},
       "more than allowed"},
      {"too many entries", {{"a/", ""}, {"a/b", ""}, {"a/c", ""}, {"a/d", ""}}, "too many entries"},
  };
  for (const auto& c : cases) {
    TempDir folder;
    auto r = extract_zip(bytes_of(testing::make_zip(c.entries)), folder.path(), limits);
    EXPECT_EQ(r.ok(), c.error == nullptr) << c.what;
    if (!r && c.error) {
      EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
    }
  }
}

TEST_F(InstallTest, FailuresBeforeTheCleanUpStep) {
  // The offer signs the original bytes, while flipping the lowest bit of the last byte makes the
  // package fail verification.
  std::string tampered = kExe;
  UpdateOffer offer = offer_for(kExe);
  tampered.back() ^= 1;
  struct Case {
    const char* what;
    std::string package;
    UpdateOffer offer;
    const char* error;
  };
  // A properly signed shell script is refused as an unknown format, and a zip whose only .exe sits
  // in a subfolder has no installer.
  const Case cases[] = {
      {"tampered", tampered, offer, "package verification failed"},
      {"unknown format", "#!/bin/sh\n", offer_for("#!/bin/sh\n"), "invalid package format"},
      {"zip without installer", testing::make_zip({{"readme.txt", "x"}, {"sub/a.exe", kExe}}),
       offer_for(testing::make_zip({{"readme.txt", "x"}, {"sub/a.exe", kExe}})), "no .exe or .msi"},
  };
  for (const auto& c : cases) {
    events_.clear();
    auto r = install(c.package, c.offer);
    ASSERT_FALSE(r) << c.what;
    EXPECT_NE(r.error().find(c.error), std::string::npos) << c.what << ": " << r.error();
    // All three fail before the clean-up step: no hook runs and no update folder remains.
    EXPECT_TRUE(events_.empty()) << c.what;
    EXPECT_TRUE(entries_of(temp_.path()).empty()) << c.what;
  }
}

TEST_F(InstallTest, LaunchFailureComesAfterTheCleanUpStepAndDoesNotExit) {
  // The launcher returns an error after before_exit has already run.
  launcher_.refuse = true;
  auto r = install(kExe);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("ShellExecuteW returned 2"), std::string::npos) << r.error();
  // The exit hook is never reached, and the update folder is still removed.
  EXPECT_EQ(events_, (Strings{"before_exit", "launch"}));
  EXPECT_TRUE(entries_of(temp_.path()).empty());
}

}  // namespace
}  // namespace kx::updates::windows
