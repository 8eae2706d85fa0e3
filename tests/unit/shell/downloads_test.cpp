#include "shell/downloads.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/fake_host.h"
#include "support/test_urls.h"

namespace kx {
namespace {

using host::DownloadEvent;
using testing::FakeHost;

struct NameCase {
  std::optional<std::string> saved;
  std::optional<std::string> recorded;
  const char* url;
  const char* name;
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.saved.value_or("-") << " | " << c.recorded.value_or("-") << " | " << c.url;
}

class DisplayName : public ::testing::TestWithParam<NameCase> {};

TEST_P(DisplayName, FollowsPathThenUrlThenFallback) {
  const NameCase& c = GetParam();
  EXPECT_EQ(download_display_name(c.saved, c.recorded, c.url), c.name);
}

const auto no = std::optional<std::string>();

INSTANTIATE_TEST_SUITE_P(
    Table, DisplayName,
    ::testing::Values(
        NameCase{"/home/u/Downloads/report.pdf", "/home/u/Downloads/x.pdf", "https://a.nl/r/report",
                 "report.pdf"},
        NameCase{no, "/home/u/Downloads/offerte (1).pdf", "https://a.nl/x", "offerte (1).pdf"},
        NameCase{"", "/home/u/Downloads/b.txt", "https://a.nl/x", "b.txt"},
        NameCase{no, no, "https://a.nl/exports/jaaroverzicht.csv?jaar=2024#top",
                 "jaaroverzicht.csv"},
        NameCase{no, no, "https://a.nl/exports/r%C3%A9sum%C3%A9%20def.pdf",
                 "r%C3%A9sum%C3%A9%20def.pdf"},
        NameCase{no, no, "https://a.nl/exports/", "Het bestand"},
        NameCase{no, no, "https://a.nl", "Het bestand"},
        NameCase{no, no, "blob:https://a.nl/5f1c0d3e-aaaa", "Het bestand"},
        NameCase{no, no, "data:text/csv,a;b", "Het bestand"},
        NameCase{no, no, "not a url", "Het bestand"},
        // A path without a file name falls through to the URL.
        NameCase{"/home/u/Downloads/", "/home/u/x.csv", "https://a.nl/e/y.csv", "y.csv"},
        NameCase{"/home/u/..", no, "https://a.nl/e/", "Het bestand"},
        // Bytes that are not UTF-8 show as U+FFFD.
        NameCase{"/d/caf\xE9.txt", no, "https://a.nl/x", "caf\xEF\xBF\xBD.txt"},
        NameCase{"/d/\xE2\x82.txt", no, "https://a.nl/x", "\xEF\xBF\xBD.txt"},
        NameCase{"/d/\xED\xA0\x80z", no, "https://a.nl/x", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz"},
        NameCase{"/d/\xE2\x82\xAC.txt", no, "https://a.nl/x", "\xE2\x82\xAC.txt"}));

DownloadEvent requested(std::string url, std::optional<std::string> path) {
  return {.kind = DownloadEvent::Kind::Requested, .url = std::move(url), .path = std::move(path)};
}
DownloadEvent finished(std::string url, std::optional<std::string> path, bool success) {
  return {.kind = DownloadEvent::Kind::Finished,
          .url = std::move(url),
          .path = std::move(path),
          .success = success};
}

class DownloadHandlerTest : public ::testing::Test {
 protected:
  FakeHost host;
  std::shared_ptr<DownloadRecord> record = std::make_shared<DownloadRecord>();
  DownloadHandler handler{host, record};
};

TEST_F(DownloadHandlerTest, AnnouncesSuccessWithTheSavedName) {
  handler(requested("https://a.nl/r/1", "/home/u/Downloads/report.pdf"));
  handler(finished("https://a.nl/r/1", "/home/u/Downloads/report(1).pdf", true));
  ASSERT_EQ(host.notifications().size(), 1u);
  EXPECT_EQ(host.notifications()[0].id, kDownloadNotificationId);
  EXPECT_EQ(host.notifications()[0].title, "Download klaar");
  EXPECT_EQ(host.notifications()[0].body, "report(1).pdf staat in de map Downloads.");
  EXPECT_EQ(record->size(), 0u);
}

TEST_F(DownloadHandlerTest, UsesTheRecordedPathWhenNoneIsReported) {
  handler(requested("https://a.nl/r/1", "/home/u/Downloads/offerte.pdf"));
  handler(finished("https://a.nl/r/1", std::nullopt, true));
  ASSERT_EQ(host.notifications().size(), 1u);
  EXPECT_EQ(host.notifications()[0].body, "offerte.pdf staat in de map Downloads.");
}

TEST_F(DownloadHandlerTest, FailedDownloadNotifiesNothingAndLeavesNoEntry) {
  handler(requested("https://a.nl/r/1", "/home/u/Downloads/a.pdf"));
  handler(finished("https://a.nl/r/1", "/home/u/Downloads/a.pdf", false));
  EXPECT_TRUE(host.notifications().empty());
  EXPECT_EQ(record->size(), 0u);
}

TEST_F(DownloadHandlerTest, SameUrlTwiceKeepsTheLaterPathUntilTheFirstFinishes) {
  handler(requested("https://a.nl/e/x", "/d/first.csv"));
  handler(requested("https://a.nl/e/x", "/d/second.csv"));
  handler(finished("https://a.nl/e/x", std::nullopt, true));
  handler(finished("https://a.nl/e/x", std::nullopt, true));
  ASSERT_EQ(host.notifications().size(), 2u);
  EXPECT_EQ(host.notifications()[0].body, "second.csv staat in de map Downloads.");
  EXPECT_EQ(host.notifications()[1].body, "x staat in de map Downloads.");
}

TEST_F(DownloadHandlerTest, ANotificationThatCannotBeShownIsIgnored) {
  host.fail_notify = true;
  handler(requested("https://a.nl/e/x.csv", "/d/x.csv"));
  handler(finished("https://a.nl/e/x.csv", "/d/x.csv", true));
  EXPECT_EQ(host.notifications().size(), 1u);
  EXPECT_EQ(record->size(), 0u);
}

TEST(DownloadRecord, KeepsEveryEntryUnderConcurrentUse) {
  DownloadRecord record;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&record, t] {
      for (int i = 0; i < 2000; ++i) {
        const std::string url = "https://a.nl/" + std::to_string(t) + "/" + std::to_string(i);
        record.requested(url, "/d/" + std::to_string(i));
        if (i % 2 == 0) {
          EXPECT_EQ(record.finished(url), "/d/" + std::to_string(i));
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(record.size(), 4u * 1000u);
}

}  // namespace
}  // namespace kx
