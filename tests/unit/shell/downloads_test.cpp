/*
 * These tests cover how downloads become notifications. They exercise three pieces: the
 * display-name rule, a handler that pairs Requested and Finished events through a shared
 * DownloadRecord, and a DownloadNotices store that notification actions look up. The handler's
 * waits go through an injected sleeper that only logs each duration. FakeHost runs spawned and
 * dispatched work only when the test calls later(), so the burst window passes on demand. A
 * separate thread test exercises the record under concurrent use.
 */
#include "shell/downloads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "support/fake_host.h"
#include "support/test_urls.h"

namespace kx::shell {
namespace {

using host::DownloadEvent;
using testing::FakeHost;

struct NameCase {
  std::optional<std::string> saved;
  std::optional<std::string> recorded;
  const char* url;
  const char* name;
};

// Lets gtest print a failing row readably, with absent paths shown as "-". It is found by
// argument-dependent lookup, because it sits in the same namespace as NameCase.
void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.saved.value_or("-") << " | " << c.recorded.value_or("-") << " | " << c.url;
}

class DisplayName : public ::testing::TestWithParam<NameCase> {};

// The saved path's file name wins. An absent or empty saved path falls to the recorded path. A
// saved path that has no file name, because it ends in a slash or "..", skips the recorded path
// and goes to the URL. From the URL, the last path segment is used, without query or fragment and
// with percent escapes kept. Otherwise, or for blob, data and unparsable URLs, the fixed fallback
// text is used.
TEST_P(DisplayName, FollowsPathThenUrlThenFallback) {
  const NameCase& c = GetParam();
  EXPECT_EQ(download_display_name(c.saved, c.recorded, c.url), c.name);
}

// An absent path for the rows below.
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
DownloadEvent finished(std::string url, std::optional<std::string> path, bool success,
                       std::optional<host::FileIdentity> file = std::nullopt) {
  return {.kind = DownloadEvent::Kind::Finished,
          .url = std::move(url),
          .path = std::move(path),
          .success = success,
          .file = file};
}

// The record and notices are shared pointers held by both the fixture and the handler, so a test
// can inspect what the handler leaves behind. waited logs each wait the handler asks for.
class DownloadHandlerTest : public ::testing::Test {
 protected:
  FakeHost host;
  std::shared_ptr<DownloadRecord> record = std::make_shared<DownloadRecord>();
  std::shared_ptr<DownloadNotices> notices = std::make_shared<DownloadNotices>();
  std::vector<std::chrono::milliseconds> waited;
  DownloadHandler handler{host, record, notices,
                          [this](std::chrono::milliseconds d) { waited.push_back(d); }};

  // The burst window passes.
  void later() {
    host.run_spawned();
    host.run_dispatched();
  }
  std::vector<host::Notification> shown_after_one(const DownloadEvent& event) {
    handler(event);
    later();
    return host.notifications();
  }
  void act(std::int32_t id, const char* key) {
    act_on_download_notification(host, *notices, {.action_id = key, .notification_id = id});
  }
};

// The body names the file from the finished event's reported path, not the requested one, and the
// folder from that path's parent directory. The finish removes the URL's entry from the record.
TEST_F(DownloadHandlerTest, AnnouncesSuccessWithTheSavedNameAndFolder) {
  handler(requested("https://a.nl/r/1", "/home/u/Neerladen/report.pdf"));
  const auto shown =
      shown_after_one(finished("https://a.nl/r/1", "/home/u/Neerladen/report(1).pdf", true));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].id, kFirstDownloadNotificationId);
  EXPECT_EQ(shown[0].title, "Download klaar");
  EXPECT_EQ(shown[0].body, "report(1).pdf staat in de map Neerladen.");
  EXPECT_EQ(waited, std::vector{kDownloadBurstWindow});
  EXPECT_EQ(record->size(), 0u);
  // Without a file the host vouches for, nothing to open: no buttons.
  EXPECT_TRUE(shown[0].buttons.empty());
}

// A finish that reports no path takes the path recorded when the download was requested.
TEST_F(DownloadHandlerTest, UsesTheRecordedPathWhenNoneIsReported) {
  handler(requested("https://a.nl/r/1", "/home/u/Downloads/offerte.pdf"));
  const auto shown = shown_after_one(finished("https://a.nl/r/1", std::nullopt, true));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].body, "offerte.pdf staat in de map Downloads.");
}

TEST_F(DownloadHandlerTest, FailedDownloadNotifiesNothingAndLeavesNoEntry) {
  handler(requested("https://a.nl/r/1", "/home/u/Downloads/a.pdf"));
  handler(finished("https://a.nl/r/1", "/home/u/Downloads/a.pdf", false));
  later();
  EXPECT_TRUE(host.notifications().empty());
  EXPECT_EQ(record->size(), 0u);
}

// Running out of room is announced at once, without waiting for later() and without buttons.
TEST_F(DownloadHandlerTest, ADownloadStoppedForRoomIsSaidAtOnce) {
  handler(requested("https://a.nl/r/1", "/home/u/Downloads/groot.bin"));
  DownloadEvent stopped = finished("https://a.nl/r/1", std::nullopt, false);
  stopped.out_of_room = true;
  handler(stopped);
  ASSERT_EQ(host.notifications().size(), 1u);
  EXPECT_EQ(host.notifications()[0].title, "Download gestopt");
  EXPECT_EQ(host.notifications()[0].body,
            "groot.bin is niet opgeslagen: er zou te weinig ruimte overblijven op de schijf. "
            "Maak ruimte vrij en probeer het opnieuw.");
  EXPECT_TRUE(host.notifications()[0].buttons.empty());
}

// The second request overwrites the recorded path for the URL. The first finish takes that path
// and removes the entry. The second finish then has no path at all and takes its name from the
// URL. The second notification's id is one below the first, so ids count down.
TEST_F(DownloadHandlerTest, SameUrlTwiceKeepsTheLaterPathUntilTheFirstFinishes) {
  handler(requested("https://a.nl/e/x", "/d/first.csv"));
  handler(requested("https://a.nl/e/x", "/d/second.csv"));
  handler(finished("https://a.nl/e/x", std::nullopt, true));
  later();
  handler(finished("https://a.nl/e/x", std::nullopt, true));
  later();
  ASSERT_EQ(host.notifications().size(), 2u);
  EXPECT_EQ(host.notifications()[0].body, "second.csv staat in de map d.");
  EXPECT_EQ(host.notifications()[1].body, "x staat in de map Downloads.");
  EXPECT_EQ(host.notifications()[1].id, kFirstDownloadNotificationId - 1);
}

// Three finishes within one window give a single notification that counts them, and the handler
// waits only once.
TEST_F(DownloadHandlerTest, ABurstSharesOneNotification) {
  for (int i = 0; i < 3; ++i) {
    const std::string url = "https://a.nl/e/" + std::to_string(i);
    handler(requested(url, "/d/Downloads/" + std::to_string(i) + ".csv"));
    handler(finished(url, "/d/Downloads/" + std::to_string(i) + ".csv", true,
                     host::FileIdentity{1, std::uint64_t(i)}));
  }
  EXPECT_EQ(waited.size(), 0u);  // the fake's spawn waits for later()
  later();
  ASSERT_EQ(host.notifications().size(), 1u);
  const host::Notification n = host.notifications()[0];
  EXPECT_EQ(n.title, "3 downloads klaar");
  EXPECT_EQ(n.body, "Ze staan in de map Downloads.");
  EXPECT_EQ(waited.size(), 1u);
  // Several files can only be shown.
  ASSERT_EQ(n.buttons.size(), 1u);
  EXPECT_EQ(n.buttons[0].key, "show");
  EXPECT_EQ(n.buttons[0].label, "Toon in map");
  EXPECT_EQ(n.default_label, "Toon in map");
  // Multiple files offer only "show". The tap shows all three paths, in the order they finished.
  act(n.id, "open");
  act(n.id, "tap");
  EXPECT_EQ(host.calls().back(),
            "open_saved show /d/Downloads/0.csv /d/Downloads/1.csv /d/Downloads/2.csv");

  // The next one is a burst of its own.
  handler(finished("https://a.nl/e/9", "/d/Downloads/9.csv", true, host::FileIdentity{1, 9}));
  later();
  ASSERT_EQ(host.notifications().size(), 2u);
  EXPECT_EQ(host.notifications()[1].title, "Download klaar");
}

// A file with an identity gets both open and show buttons, and a tap acts as show. Actions on ids
// that belong to no notification add no calls, so exactly three calls follow.
TEST_F(DownloadHandlerTest, TheNotificationsActionsOpenOrShowOnlyItsOwnFile) {
  const auto shown = shown_after_one(
      finished("https://a.nl/e/x", "/d/Downloads/x.pdf", true, host::FileIdentity{7, 8}));
  ASSERT_EQ(shown.size(), 1u);
  const host::Notification& n = shown[0];
  ASSERT_EQ(n.buttons.size(), 2u);
  EXPECT_EQ(n.buttons[0].key, "open");
  EXPECT_EQ(n.buttons[0].label, "Openen");
  EXPECT_EQ(n.buttons[1].key, "show");

  const auto before = host.calls().size();
  act(n.id, "open");
  act(n.id, "show");
  act(n.id, "tap");
  act(n.id - 1, "open");  // no such notification
  act(kFirstDownloadNotificationId - 100, "tap");
  const auto calls = host.calls();
  EXPECT_EQ(std::vector(calls.begin() + long(before), calls.end()),
            (std::vector<std::string>{"open_saved open /d/Downloads/x.pdf",
                                      "open_saved show /d/Downloads/x.pdf",
                                      "open_saved show /d/Downloads/x.pdf"}));
}

// The host still records the failed attempt, and the handler carries on with its entry already
// removed.
TEST_F(DownloadHandlerTest, ANotificationThatCannotBeShownIsIgnored) {
  host.fail_notify = true;
  handler(requested("https://a.nl/e/x.csv", "/d/x.csv"));
  handler(finished("https://a.nl/e/x.csv", "/d/x.csv", true));
  later();
  EXPECT_EQ(host.notifications().size(), 1u);
  EXPECT_EQ(record->size(), 0u);
}

// Four threads each request 2000 distinct URLs and finish the even-numbered ones, so 1000 entries
// per thread, 4000 in all, must remain. Every finish must return its own path.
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
}  // namespace kx::shell
