#include "updates/bundle_install.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <random>

#include "updates/fixtures/child_process.h"
#include "updates/fixtures/folder_snapshot.h"
#include "updates/fixtures/minisign_tool.h"
#include "updates/fixtures/tar_writer.h"
#include "updates/install.h"

namespace kx::updates {
namespace {

namespace fs = std::filesystem;
using testing::bytes_of;
using testing::folder_snapshot;
using testing::make_tar_gz;
using testing::tar_file;
using testing::tar_folder;
using testing::tar_link;
using testing::TarEntry;
using testing::TempDir;
using Strings = std::vector<std::string>;
using Entries = std::vector<TarEntry>;

const std::string kTop = "korvexa-0.1.2/";
// Each launcher tells by its exit status which bundle ran.
const std::string kOldLauncher = "#!/bin/sh\nexit 11\n";
const std::string kNewLauncher = "#!/bin/sh\nexit 12\n";
constexpr int kOldRuns = 11;
constexpr int kNewRuns = 12;

std::string noise(std::size_t size) {
  std::mt19937 random(42);
  std::string out(size, '\0');
  for (auto& c : out) c = static_cast<char>(random());
  return out;
}

// A bundle as the packaging step makes it: one top folder holding the
// executable, a library with its link, a link across folders, and data big
// enough that a cut gzip stream ends inside it.
Entries new_bundle() {
  return {
      tar_folder(kTop),
      tar_folder(kTop + "bin/"),
      tar_file(kTop + "bin/korvexa", kNewLauncher, 0755),
      tar_link(kTop + "bin/data", "../share"),
      tar_folder(kTop + "lib/"),
      tar_file(kTop + "lib/libkx.so.1.2", noise(64 * 1024)),
      tar_link(kTop + "lib/libkx.so.1", "libkx.so.1.2"),
      tar_folder(kTop + "share/"),
      tar_file(kTop + "share/version", "0.1.2\n"),
  };
}

Entries with(Entries entries, const Entries& more) {
  entries.insert(entries.end(), more.begin(), more.end());
  return entries;
}

Entries without(Entries entries, const std::string& name) {
  std::erase_if(entries, [&](const TarEntry& e) { return e.name == name; });
  return entries;
}

// The installed 0.1.1, as install-bundle or an earlier update left it.
void make_old_bundle(const fs::path& folder) {
  fs::create_directories(folder / "bin");
  fs::create_directories(folder / "share");
  testing::write_file(folder / "bin/korvexa", kOldLauncher);
  fs::permissions(folder / "bin/korvexa", fs::perms(0755));
  testing::write_file(folder / "share/version", "0.1.1\n");
  testing::write_file(folder / "share/only-in-0.1.1", "x");
  fs::permissions(folder, fs::perms(0755));
}

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

Strings names_in(const fs::path& dir) {
  Strings names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class BundleInstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { key_ = std::make_unique<testing::MinisignKey>(); }
  static void TearDownTestSuite() { key_.reset(); }
  inline static std::unique_ptr<testing::MinisignKey> key_;

  void SetUp() override {
    make_old_bundle(installed_);
    old_ = folder_snapshot(installed_);
  }

  UpdateOffer offer_for(const std::string& package) {
    UpdateOffer offer;
    offer.version = "0.1.2";
    offer.current_version = "0.1.1";
    offer.signature = key_->sign(package, {false, "timestamp:1\tversion:0.1.2"});
    offer.pubkey = key_->pubkey_base64();
    return offer;
  }

  InstallHooks hooks() {
    return InstallHooks{
        .package_kind = "bundle",
        .executable = installed_ / "bin/korvexa",
        .at_bundle_step = {},
    };
  }

  Result<InstalledUpdate> install(const std::string& package) {
    return install_update(offer_for(package), bytes_of(package), hooks());
  }

  int run_installed() { return testing::run_program({(installed_ / "bin/korvexa").string()}); }

  // The installed folder is the 0.1.1 it was, and nothing was left beside it.
  void expect_untouched(const std::string& what) {
    EXPECT_EQ(folder_snapshot(installed_), old_) << what;
    EXPECT_EQ(names_in(parent_), Strings{"korvexa"}) << what;
    EXPECT_EQ(names_in(temp_.path()), Strings{"opt"}) << what;
  }

  TempDir temp_;
  const fs::path parent_ = temp_ / "opt";
  const fs::path installed_ = parent_ / "korvexa";
  std::string old_;
};

TEST_F(BundleInstallTest, NewBundleTakesTheFolderOverAndTheOldOneIsGone) {
  ASSERT_EQ(run_installed(), kOldRuns);
  struct stat before {};
  ASSERT_EQ(::stat(installed_.c_str(), &before), 0);

  auto r = install(make_tar_gz(new_bundle()));
  ASSERT_TRUE(r) << r.error();

  EXPECT_EQ(names_in(parent_), Strings{"korvexa"});  // no sibling left
  EXPECT_EQ(run_installed(), kNewRuns);
  EXPECT_EQ(names_in(installed_), (Strings{"bin", "lib", "share"}));
  EXPECT_EQ(names_in(installed_ / "share"), Strings{"version"});  // 0.1.1's own file is gone
  EXPECT_EQ(testing::read_file(installed_ / "bin/data/version"), "0.1.2\n");
  EXPECT_EQ(fs::read_symlink(installed_ / "lib/libkx.so.1"), "libkx.so.1.2");
  EXPECT_EQ(testing::read_file(installed_ / "lib/libkx.so.1"), noise(64 * 1024));
  struct stat after {};
  ASSERT_EQ(::stat(installed_.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);  // a folder put in place, not one rewritten
  EXPECT_EQ(mode_of(installed_), 0755u);   // the installed folder's own mode, not mkdtemp's
  EXPECT_EQ(mode_of(installed_ / "bin/korvexa"), 0755u);
}

// What the packaging step writes with tar(1), in its own format: long names
// (GNU long-name records), a link, modes as in the build tree.
TEST_F(BundleInstallTest, BundleMadeByTarInstalls) {
  TempDir source;
  const fs::path top = source / "korvexa-0.1.2";
  const std::string long_name = std::string(120, 'n') + ".txt";
  fs::create_directories(top / "bin");
  fs::create_directories(top / "share/icons/hicolor/128x128/apps");
  testing::write_file(top / "bin/korvexa", kNewLauncher);
  fs::permissions(top / "bin/korvexa", fs::perms(0755));
  testing::write_file(top / "share/icons/hicolor/128x128/apps" / long_name, "icon");
  fs::create_symlink("../share", top / "bin/data");
  const fs::path bundle = source / "korvexa-0.1.2-linux-x86_64.tar.gz";
  ASSERT_EQ(testing::run_program(
                {"tar", "-czf", bundle.string(), "-C", source.path().string(), "korvexa-0.1.2"}),
            0);

  auto r = install(testing::read_file(bundle));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(run_installed(), kNewRuns);
  EXPECT_EQ(testing::read_file(installed_ / "bin/data/icons/hicolor/128x128/apps" / long_name),
            "icon");
  EXPECT_EQ(names_in(parent_), Strings{"korvexa"});
}

TEST_F(BundleInstallTest, HostileOrBrokenPackagesLeaveTheInstalledBundleAsItWas) {
  const std::string good = make_tar_gz(new_bundle());
  std::string tampered = good;
  tampered[tampered.size() / 2] ^= 1;
  struct Case {
    const char* what;
    std::string package;
    const char* error;
    std::string signed_package = "";  // what the signature is over, when not the package
  };
  const Case cases[] = {
      {"not gzip", "MZ\x90 an installer", "invalid package for a bundle"},
      {"tampered", tampered, "package verification failed", good},
      {"truncated gzip", good.substr(0, good.size() / 2), "cannot unpack"},
      {"dot-dot entry", make_tar_gz(with(new_bundle(), {tar_file(kTop + "../evil", "x")})),
       "climbs out"},
      {"absolute entry",
       make_tar_gz(with(new_bundle(), {tar_file((temp_ / "evil").string(), "x")})), "absolute"},
      {"link pointing up and out",
       make_tar_gz(with(new_bundle(), {tar_link(kTop + "lib/out", "../..")})), "points outside"},
      {"link to an absolute path",
       make_tar_gz(with(new_bundle(), {tar_link(kTop + "lib/etc", "/etc")})), "points outside"},
      {"writing through a link",
       make_tar_gz(with(new_bundle(), {tar_file(kTop + "bin/data/planted", "x")})),
       "as a file and as a folder"},
      {"second top folder", make_tar_gz(with(new_bundle(), {tar_file("other/x", "x")})),
       "more than one top folder"},
      {"a file beside the top folder", make_tar_gz(with(new_bundle(), {tar_file("README", "x")})),
       "more than one top folder"},
      {"top is a file", make_tar_gz({tar_file("korvexa", kNewLauncher, 0755)}), "not a folder"},
      {"empty archive", make_tar_gz({}), "empty"},
      {"no bin/korvexa", make_tar_gz(without(new_bundle(), kTop + "bin/korvexa")),
       "no bin/korvexa"},
      {"bin/korvexa not executable",
       make_tar_gz(with(without(new_bundle(), kTop + "bin/korvexa"),
                        {tar_file(kTop + "bin/korvexa", kNewLauncher, 0644)})),
       "not executable"},
      {"bin/korvexa twice",
       make_tar_gz(
           with(new_bundle(), {tar_file(kTop + "bin/korvexa", "#!/bin/sh\nexit 66\n", 0755)})),
       "names bin/korvexa twice"},
      {"hard link",
       make_tar_gz(with(new_bundle(),
                        {{kTop + "bin/again", kTop + "bin/korvexa", TarEntry::Hardlink, 0755}})),
       "kind not allowed"},
      {"named pipe", make_tar_gz(with(new_bundle(), {{kTop + "pipe", "", TarEntry::Fifo, 0644}})),
       "kind not allowed"},
  };
  for (const auto& c : cases) {
    const std::string& signed_bytes = c.signed_package.empty() ? c.package : c.signed_package;
    auto r = install_update(offer_for(signed_bytes), bytes_of(c.package), hooks());
    ASSERT_FALSE(r) << c.what;
    EXPECT_NE(r.error().find(c.error), std::string::npos) << c.what << ": " << r.error();
    expect_untouched(c.what);
  }
}

// The bundles with hostile links that install-bundle is tested with too
// (tests/packaging/hostile_bundles.py): chains of links that climb back through
// a link, links to links, a link named like a folder that a later entry writes
// through. Each escape would end at kx-outside, two levels above the installed
// folder.
TEST_F(BundleInstallTest, LinkChainsAreJudgedAsInstallBundleJudgesThem) {
  const fs::path outside = temp_ / "kx-outside";
  testing::write_file(outside, "the user's own file");
  std::vector<fs::path> bundles;
  for (const auto& e : fs::directory_iterator(KX_HOSTILE_BUNDLES_DIR)) {
    if (e.path().extension() == ".gz") bundles.push_back(e.path());
  }
  std::sort(bundles.begin(), bundles.end());
  ASSERT_GE(bundles.size(), 8u) << KX_HOSTILE_BUNDLES_DIR;

  const fs::path real_folder = fs::canonical(installed_);
  for (const auto& bundle : bundles) {
    const std::string what = bundle.filename().string();
    const bool refused = what.starts_with("refused--");
    ASSERT_TRUE(refused || what.starts_with("installed--")) << what;
    fs::remove_all(parent_);
    make_old_bundle(installed_);

    auto r = install_bundle(bytes_of(testing::read_file(bundle)), installed_);
    EXPECT_EQ(names_in(parent_), Strings{"korvexa"}) << what;
    if (refused) {
      EXPECT_FALSE(r) << what;
      EXPECT_EQ(folder_snapshot(installed_), old_) << what;
      continue;
    }
    ASSERT_TRUE(r) << what << ": " << r.error();
    // Every link, followed as the system follows it, ends inside.
    for (const auto& e : fs::recursive_directory_iterator(installed_)) {
      if (!e.is_symlink()) continue;
      const fs::path end = fs::canonical(e.path());
      const auto rel = end.lexically_relative(real_folder);
      EXPECT_TRUE(!rel.empty() && *rel.begin() != "..")
          << what << ": " << e.path() << " -> " << end;
    }
    EXPECT_EQ(testing::read_file(installed_ / "share/doc"), "library 1.2") << what;
    EXPECT_EQ(testing::run_program({(installed_ / "bin/korvexa").string()}), 0) << what;
  }
  EXPECT_EQ(testing::read_file(outside), "the user's own file");
}

TEST_F(BundleInstallTest, SizeCapsRefuseWhatUnpacksTooLarge) {
  struct Case {
    const char* what;
    ArchiveLimits limits;
    const char* error;
  };
  const Case cases[] = {
      {"one entry too large",
       {.max_entries = 100, .max_entry_bytes = 1000, .max_total_bytes = 1 << 20},
       "libkx.so.1.2 is larger than allowed"},
      {"all together too large",
       {.max_entries = 100, .max_entry_bytes = 1 << 20, .max_total_bytes = 64 * 1024},
       "more than allowed"},
      {"too many entries",
       {.max_entries = 5, .max_entry_bytes = 1 << 20, .max_total_bytes = 1 << 20},
       "too many entries"},
  };
  const std::string package = make_tar_gz(new_bundle());
  for (const auto& c : cases) {
    auto r = install_bundle(bytes_of(package), installed_, {.limits = c.limits, .at_step = {}});
    ASSERT_FALSE(r) << c.what;
    EXPECT_NE(r.error().find(c.error), std::string::npos) << c.what << ": " << r.error();
    expect_untouched(c.what);
  }
  // The product's caps: an entry that claims more than they allow is refused
  // from its header, before its data is read (this one has none).
  std::string claims_600_mib = testing::make_tar({tar_file(kTop + "lib/big", "")});
  testing::set_first_entry_size(claims_600_mib, std::uint64_t{600} << 20);
  auto r = install_bundle(bytes_of(testing::gzip(claims_600_mib)), installed_);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("lib/big is larger than allowed"), std::string::npos) << r.error();
  expect_untouched("600 MiB claimed");
  EXPECT_TRUE(install_bundle(bytes_of(package), installed_)) << "the defaults admit a bundle";
}

// A user who may not write the folders, a full disk: refused before anything
// changes. Run in a child that file modes bind even when the tests run as root.
TEST_F(BundleInstallTest, FoldersTheUserCannotWriteAndAFailingDiskChangeNothing) {
  const std::string package = make_tar_gz(new_bundle());
  const UpdateOffer offer = offer_for(package);
  const InstallHooks h = hooks();
  struct Case {
    const char* what;
    fs::path read_only;  // made r-x for the attempt
    rlim_t file_size_limit = RLIM_INFINITY;
  };
  const Case cases[] = {
      {"read-only parent folder", parent_},
      {"read-only installed folder", installed_},
      // A write that fails half-way, as on a full disk (the 64 KiB library
      // cannot be written whole).
      {"write failing half-way", {}, 16 * 1024},
  };
  for (const auto& c : cases) {
    if (!c.read_only.empty()) fs::permissions(c.read_only, fs::perms(0555));
    auto end = testing::run_in_child([&] {
      if (!testing::obey_file_modes()) return 3;
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{c.file_size_limit, c.file_size_limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 4;
      return install_update(offer, bytes_of(package), h) ? 1 : 0;
    });
    if (!c.read_only.empty()) fs::permissions(c.read_only, fs::perms(0755));
    EXPECT_EQ(end.status, 0) << c.what << " (1: installed, 3/4: set-up failed)";
    expect_untouched(c.what);
    EXPECT_EQ(run_installed(), kOldRuns) << c.what;
  }
}

// The install is killed at each named step. Whatever the step, the folder
// holds one whole bundle that runs: the old one until the exchange, the new
// one from then on. The next install removes what the killed one left.
TEST_F(BundleInstallTest, KilledAtAnyStepTheFolderHoldsOneWholeBundle) {
  const std::string package = make_tar_gz(new_bundle());
  const UpdateOffer offer = offer_for(package);

  std::string new_snapshot;
  {
    TempDir reference;
    make_old_bundle(reference / "korvexa");
    ASSERT_TRUE(install_bundle(bytes_of(package), reference / "korvexa"));
    new_snapshot = folder_snapshot(reference / "korvexa");
  }
  ASSERT_NE(new_snapshot, old_);

  struct Point {
    const char* step;
    int nth;
    bool exchanged;
    bool keep_old = false;  // as the shell installs: the old bundle kept for a trial
  };
  const Point points[] = {
      {"sibling-created", 1, false}, {"entry-written", 1, false},  {"entry-written", 5, false},
      {"unpacked", 1, false},        {"synced", 1, false},         {"exchanged", 1, true},
      {"old-removed", 1, true},      {"exchanged", 1, true, true}, {"old-kept", 1, true, true},
  };
  for (const auto& p : points) {
    const std::string what =
        std::string(p.step) + " #" + std::to_string(p.nth) + (p.keep_old ? " (kept)" : "");
    fs::remove_all(parent_);
    make_old_bundle(installed_);
    InstallHooks h = hooks();
    h.keep_old = p.keep_old;
    int seen = 0;
    h.at_bundle_step = [&](std::string_view step) {
      if (step == p.step && ++seen == p.nth) ::raise(SIGKILL);
    };
    auto end =
        testing::run_in_child([&] { return install_update(offer, bytes_of(package), h) ? 0 : 1; });
    ASSERT_EQ(end.signal, SIGKILL) << what << " (status " << end.status << ")";

    EXPECT_EQ(folder_snapshot(installed_), p.exchanged ? new_snapshot : old_) << what;
    EXPECT_EQ(run_installed(), p.exchanged ? kNewRuns : kOldRuns) << what;
    const bool left_something = std::string_view(p.step) != "old-removed";
    EXPECT_EQ(names_in(parent_).size(), left_something ? 2u : 1u) << what;
    if (p.keep_old) {
      // The old bundle waits beside the new one, whole, and can be put back.
      const std::string kept = names_in(parent_)[0];
      ASSERT_TRUE(restore_kept_bundle(installed_, kept)) << what;
      EXPECT_EQ(folder_snapshot(installed_), old_) << what;
      EXPECT_EQ(names_in(parent_), Strings{"korvexa"}) << what;
    }

    auto again = install_update(offer, bytes_of(package), hooks());
    ASSERT_TRUE(again) << what << ": " << again.error();
    EXPECT_EQ(names_in(parent_), Strings{"korvexa"}) << what;
    EXPECT_EQ(folder_snapshot(installed_), new_snapshot) << what;
  }
}

// A program that cannot start is the package's fault, told apart from a
// failure of this machine so the flow can remember the package; a link is
// refused even when it stays inside the bundle.
TEST_F(BundleInstallTest, AProgramThatCannotStartIsRefusedBeforeTheExchange) {
  const Entries no_program = without(new_bundle(), kTop + "bin/korvexa");
  const std::pair<const char*, Entries> cases[] = {
      {"missing", no_program},
      {"not executable", with(no_program, {tar_file(kTop + "bin/korvexa", kNewLauncher, 0644)})},
      {"a link inside the bundle",
       with(no_program, {tar_file(kTop + "bin/real", kNewLauncher, 0755),
                         tar_link(kTop + "bin/korvexa", "real")})},
      {"a folder", with(no_program, {tar_folder(kTop + "bin/korvexa/")})},
  };
  for (const auto& [what, entries] : cases) {
    auto r = install(make_tar_gz(entries));
    ASSERT_FALSE(r) << what;
    EXPECT_TRUE(r.error().starts_with(kUnstartableBundle)) << what << ": " << r.error();
    expect_untouched(what);
  }
}

// Kept for a trial, the old bundle is locked beside the new one: the removal
// of leftovers passes it by until its holder lets go, and it can be put back
// in one exchange, which removes what failed.
TEST_F(BundleInstallTest, TheOldBundleIsKeptLockedUntilItIsPutBackOrLetGo) {
  const std::string package = make_tar_gz(new_bundle());
  InstallHooks h = hooks();
  h.keep_old = true;
  auto r = install_update(offer_for(package), bytes_of(package), h);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->trial.folder, fs::canonical(installed_));
  EXPECT_EQ(r->trial.version, "0.1.2");
  EXPECT_EQ(r->trial.package_digest.size(), 64u);
  const std::string kept = r->trial.kept_name;
  EXPECT_EQ(names_in(parent_), (Strings{kept, "korvexa"}));
  EXPECT_EQ(run_installed(), kNewRuns);

  remove_bundle_leftovers(installed_);
  EXPECT_EQ(names_in(parent_), (Strings{kept, "korvexa"}));
  ASSERT_TRUE(restore_kept_bundle(installed_, kept));
  EXPECT_EQ(folder_snapshot(installed_), old_);
  EXPECT_EQ(run_installed(), kOldRuns);
  EXPECT_EQ(names_in(parent_), Strings{"korvexa"});
  r->kept_lock.reset();  // the watcher ends once the old bundle is back

  // Installed again and let go: the next start's tidying removes the old one.
  auto again = install_update(offer_for(package), bytes_of(package), h);
  ASSERT_TRUE(again) << again.error();
  again->kept_lock.reset();
  remove_bundle_leftovers(installed_);
  EXPECT_EQ(names_in(parent_), Strings{"korvexa"});
  EXPECT_EQ(run_installed(), kNewRuns);
}

// Takes every byte a file system has left, into `file`.
void fill_up(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  const std::string chunk(64 * 1024, 'f');
  while (::write(fd, chunk.data(), chunk.size()) > 0) {
  }
  EXPECT_EQ(errno, ENOSPC);
  ::close(fd);
}

// The install runs on a small file system of its own (a tmpfs in a mount
// namespace of this test process), which is filled up to the last byte at each
// step. Wherever the disk runs full, the folder holds one whole bundle that
// runs: the old one when the install failed, the new one, byte for byte, when
// nothing was left to write. A write cut short must never leave a file of the
// right size that reads as zeros.
TEST_F(BundleInstallTest, AFullDiskAtAnyStepLeavesOneWholeBundle) {
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "a mount namespace needs root: " << std::strerror(errno);
  }
  ASSERT_EQ(::mount("tmpfs", parent_.c_str(), "tmpfs", 0, "size=2m,mode=0755"), 0)
      << std::strerror(errno);
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{parent_};
  const fs::path filler = parent_ / "filler";
  const std::string package = make_tar_gz(new_bundle());
  const UpdateOffer offer = offer_for(package);
  auto fresh_old_bundle = [&] {
    fs::remove_all(installed_);
    make_old_bundle(installed_);
  };

  std::vector<std::string> steps;
  InstallHooks recording = hooks();
  recording.at_bundle_step = [&](std::string_view step) { steps.emplace_back(step); };
  fresh_old_bundle();
  ASSERT_TRUE(install_update(offer, bytes_of(package), recording));
  const std::string new_snapshot = folder_snapshot(installed_);
  const auto last_entry = std::find(steps.rbegin(), steps.rend(), "entry-written");
  ASSERT_NE(last_entry, steps.rend());
  // The last entry written is share/version; from then on nothing needs room.
  const auto last_write = static_cast<std::size_t>(steps.rend() - last_entry - 1);

  // Full before the install starts: refused from the archive's sizes alone.
  fresh_old_bundle();
  fill_up(filler);
  auto refused = install_update(offer, bytes_of(package), hooks());
  fs::remove(filler);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("not enough free space"), std::string::npos) << refused.error();
  expect_untouched("full from the start");

  for (std::size_t at = 0; at < steps.size(); ++at) {
    const std::string what = steps[at] + " (step " + std::to_string(at) + ")";
    fresh_old_bundle();
    InstallHooks h = hooks();
    std::size_t seen = 0;
    h.at_bundle_step = [&](std::string_view) {
      if (seen++ == at) fill_up(filler);
    };
    auto r = install_update(offer, bytes_of(package), h);
    fs::remove(filler);
    if (at < last_write) {
      ASSERT_FALSE(r) << what;
      expect_untouched(what);
      EXPECT_EQ(run_installed(), kOldRuns) << what;
    } else {
      ASSERT_TRUE(r) << what << ": " << r.error();
      EXPECT_EQ(folder_snapshot(installed_), new_snapshot) << what;
      EXPECT_EQ(names_in(parent_), Strings{"korvexa"}) << what;
      EXPECT_EQ(run_installed(), kNewRuns) << what;
    }
  }
}

TEST_F(BundleInstallTest, OnlyFoldersOfAnEarlierInstallAreCleanedUp) {
  const std::string prefix = bundle_sibling_prefix(installed_);
  EXPECT_EQ(prefix, ".korvexa.update-");
  TempDir outside;
  testing::write_file(outside / "keep", "mine");
  fs::create_directories(parent_ / (prefix + "Ab3dE9") / "half");  // a killed install's
  fs::create_directory_symlink(outside.path(), parent_ / (prefix + "Lnk123"));
  fs::create_directories(parent_ / (prefix + "longer-name"));
  fs::create_directories(parent_ / "korvexa-backup");

  auto r = install(make_tar_gz(new_bundle()));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(names_in(parent_),
            (Strings{prefix + "Lnk123", prefix + "longer-name", "korvexa", "korvexa-backup"}));
  EXPECT_EQ(testing::read_file(outside / "keep"), "mine");
}

TEST_F(BundleInstallTest, OtherPackageKindsAreNotInstalledHere) {
  const std::string package = make_tar_gz(new_bundle());
  for (const char* kind : {"deb", "nsis", "unknown"}) {
    InstallHooks h = hooks();
    h.package_kind = kind;
    auto r = install_update(offer_for(package), bytes_of(package), h);
    ASSERT_FALSE(r) << kind;
    EXPECT_EQ(r.error(), "installing is not supported on this platform") << kind;
    expect_untouched(kind);
  }
  // A test executable is no installed bundle: the product's hooks install nothing.
  EXPECT_FALSE(install_update(offer_for(package), bytes_of(package), platform_install_hooks()));
  expect_untouched("this executable");
}

TEST(BundlePackage, IsAGzipStream) {
  using std::string_literals::operator""s;
  struct Case {
    std::string bytes;
    bool bundle;
  };
  const Case cases[] = {
      {"\x1F\x8B"s, true}, {"\x1F\x8B\x08\x00"s, true}, {"\x1F"s, false}, {"\x8B\x1F"s, false},
      {""s, false},        {"PK\x03\x04"s, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_bundle_package(bytes_of(c.bytes)), c.bundle) << ::testing::PrintToString(c.bytes);
  }
}

TEST(BundleFolder, FoundFromTheRunningExecutable) {
  struct Case {
    std::string executable;
    std::optional<std::string> folder;
  };
  const Case cases[] = {
      {"/home/u/.local/opt/korvexa/bin/korvexa", "/home/u/.local/opt/korvexa"},
      {"/opt/korvexa-0.1.1/bin/korvexa", "/opt/korvexa-0.1.1"},
      {"/home/u/.local/opt/korvexa/bin/korvexa (deleted)", std::nullopt},
      {"/home/u/.local/opt/korvexa/korvexa", std::nullopt},
      {"/home/u/build/korvexa-test", std::nullopt},
      {"relative/bin/korvexa", std::nullopt},
      {"/bin/korvexa", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto folder = bundle_folder_of(c.executable);
    EXPECT_EQ(folder.ok(), c.folder.has_value()) << c.executable;
    if (folder && c.folder) {
      EXPECT_EQ(folder->string(), *c.folder) << c.executable;
    }
  }
}

}  // namespace
}  // namespace kx::updates
