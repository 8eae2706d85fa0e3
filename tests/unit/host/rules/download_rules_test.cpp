#include "host/rules/download_rules.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace kx::host {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A few types and their parents, as the shared MIME database has them.
const std::map<std::string, std::set<std::string>, std::less<>> kParents{
    {"text/csv", {"text/plain"}},
    {"text/x-python3", {"text/x-python", "text/plain", "application/x-executable"}},
    {"application/x-shellscript", {"text/plain", "application/x-executable"}},
    {"application/x-sh-like", {"application/x-shellscript"}},
    {"application/x-desktop", {"text/plain"}},
    {"application/x-pie-executable", {"application/x-executable"}},
    {"application/vnd.ms-excel.sheet.macroenabled.12", {"application/vnd.ms-excel"}},
};

bool may_open(std::string_view type, bool can_be_executable) {
  return may_open_with_default_app(type, can_be_executable, [&](std::string_view parent) {
    const auto it = kParents.find(type);
    return it != kParents.end() && it->second.contains(std::string(parent));
  });
}

TEST(MayOpenWithDefaultApp, DocumentsYesWhatRunsNo) {
  // Documents people download from a bookkeeping application.
  for (const char* type :
       {"application/pdf", "image/png", "image/jpeg", "application/zip",
        "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
        "application/vnd.oasis.opendocument.text", "application/xml", "text/html"}) {
    EXPECT_TRUE(may_open(type, false)) << type;
  }
  // GLib calls all text possibly executable; plain exports still open.
  for (const char* type : {"text/plain", "text/csv", "text/tab-separated-values"}) {
    EXPECT_TRUE(may_open(type, true)) << type;
  }
  // Programs, scripts, launchers and installers: by the table, by a parent in
  // it, or by the desktop's own word.
  for (const char* type :
       {"application/x-executable", "application/x-pie-executable", "application/x-desktop",
        "application/x-shellscript", "application/x-sh-like", "text/x-python3",
        "application/vnd.appimage", "application/x-ms-dos-executable", "application/x-msi",
        "application/vnd.debian.binary-package", "application/x-java-archive",
        "application/vnd.flatpak.ref", "inode/directory"}) {
    EXPECT_FALSE(may_open(type, false)) << type;
  }
  EXPECT_FALSE(may_open("application/x-something-new", true));
  EXPECT_FALSE(may_open("text/x-unknown-script", true));
  // Nothing known about it.
  EXPECT_FALSE(may_open("", false));
  EXPECT_FALSE(may_open("application/octet-stream", false));
}

TEST(LeavesRoom, OneGibibyteAndFivePercent) {
  constexpr std::uint64_t GiB = std::uint64_t{1} << 30;
  struct Case {
    std::uint64_t available, total, still;
    bool room;
  };
  for (const Case& c : {
           Case{10 * GiB, 100 * GiB, 4 * GiB, true},  // 6 GiB left, 6 %
           Case{10 * GiB, 100 * GiB, 5 * GiB, true},  // exactly 5 %
           Case{10 * GiB, 100 * GiB, 5 * GiB + 1, false},
           Case{3 * GiB, 10 * GiB, 2 * GiB, true},  // exactly 1 GiB, 10 %
           Case{3 * GiB, 10 * GiB, 2 * GiB + 1, false},
           Case{500 * GiB, 1000 * GiB, 460 * GiB, false},  // 40 GiB, but 4 %
           Case{GiB / 2, 8 * GiB, 0, false},               // too full already
           Case{2 * GiB, 4 * GiB, 3 * GiB, false},         // more than there is
           Case{2 * GiB, 4 * GiB, 0, true},                // length unknown: what is free now
       }) {
    EXPECT_EQ(leaves_room(c.available, c.total, c.still), c.room)
        << c.available << " " << c.total << " " << c.still;
  }
}

TEST(AdmitDownload, ForeignFramesNeedAGestureAndAllShareOneBudget) {
  Bucket budget{.tokens = kDownloads.burst};
  milliseconds now{100'000};
  // A frame of another site, without a click: refused, and nothing spent.
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(admit_download(budget, false, false, now));
  EXPECT_EQ(budget.tokens, kDownloads.burst);
  // The user's clicks and the application's own downloads spend one budget.
  for (int i = 0; i < kDownloads.burst; ++i) {
    EXPECT_TRUE(admit_download(budget, i % 2 == 0, i % 2 == 1, now)) << i;
  }
  EXPECT_FALSE(admit_download(budget, true, true, now));
  // Then one every few seconds.
  now += kDownloads.interval - milliseconds(1);
  EXPECT_FALSE(admit_download(budget, true, false, now));
  now += milliseconds(1);
  EXPECT_TRUE(admit_download(budget, true, false, now));
  EXPECT_FALSE(admit_download(budget, true, false, now));
  now += seconds(60);
  for (int i = 0; i < kDownloads.burst; ++i) EXPECT_TRUE(admit_download(budget, false, true, now));
  EXPECT_FALSE(admit_download(budget, false, true, now));
}

}  // namespace
}  // namespace kx::host
