/*
 * Tests the notification rules. Ids come from a counter that climbs from 1 and wraps back to 1
 * after the largest int32. An id's in-app path is stored in a map only after it passes the path
 * check. Titles and bodies are tidied and cut before they are shown. The second test drives the
 * counter and the map together: once the map already holds 201 entries, it is emptied rather than
 * trimmed.
 */
#include "shell/page/notification_rules.h"

#include <gtest/gtest.h>

#include <limits>

namespace kx::shell {
namespace {

// kMax is the wrap point: the counter goes from here back to 1, never to 0 or a negative id.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

TEST(NotificationIds, StartAtTwoAndWrapToOneAfterTheLargestSigned32BitValue) {
  std::int32_t counter = 1;  // as every run starts
  counter = next_notification_id(counter);
  EXPECT_EQ(counter, 2);
  EXPECT_EQ(next_notification_id(counter), 3);
  EXPECT_EQ(next_notification_id(kMax - 1), kMax);
  // After kMax the next id is 1, not INT32_MIN, and the one after that is 2, so a wrapped counter
  // repeats the sequence from its start.
  EXPECT_EQ(next_notification_id(kMax), 1);
  EXPECT_EQ(next_notification_id(next_notification_id(kMax)), 2);
}

TEST(PendingPaths, KeepsCheckedPathsAndReplacesAnEntryWithTheSameId) {
  std::map<std::int32_t, std::string> pending;
  // Leading and trailing blanks are trimmed before storing, so ids 2 and 3 hold the same path; the
  // map is keyed by id, so equal paths never clash.
  EXPECT_TRUE(remember_path(pending, 2, "  /dashboard/support?tab=2 "));
  EXPECT_TRUE(remember_path(pending, 3, "/dashboard/support?tab=2"));
  // Each refused form makes the call return false and leaves nothing under id 4:
  // protocol-relative, no leading slash, a backslash, empty, or an absolute URL.
  for (const char* refused : {"//elsewhere", "dashboard", "/a\\b", "", "https://x.nl/"}) {
    EXPECT_FALSE(remember_path(pending, 4, refused)) << refused;
  }
  // A second path under an existing id replaces the first.
  EXPECT_TRUE(remember_path(pending, 2, "/dashboard/nieuw"));
  const std::map<std::int32_t, std::string> expected{{2, "/dashboard/nieuw"},
                                                     {3, "/dashboard/support?tab=2"}};
  EXPECT_EQ(pending, expected);
}

TEST(PendingPaths, The202ndNotificationEmptiesTheMapBeforeItsEntryIsStored) {
  std::map<std::int32_t, std::string> pending;
  std::int32_t counter = 1;
  // Stores ids 2 through 202, which makes 201 entries, and the map holds them all without
  // clearing.
  for (int n = 1; n <= 201; ++n) {
    counter = next_notification_id(counter);
    ASSERT_TRUE(remember_path(pending, counter, "/dashboard/" + std::to_string(n)));
  }
  EXPECT_EQ(pending.size(), 201u);
  EXPECT_EQ(pending.begin()->first, 2);
  EXPECT_EQ(pending.rbegin()->first, 202);

  // A path that fails the check leaves the map alone.
  EXPECT_FALSE(remember_path(pending, 999, "//elsewhere"));
  EXPECT_EQ(pending.size(), 201u);

  // The counter moves to 203; storing it finds 201 entries already there, so the map is emptied
  // first and only 203 remains.
  counter = next_notification_id(counter);
  ASSERT_TRUE(remember_path(pending, counter, "/dashboard/laatste"));
  const std::map<std::int32_t, std::string> expected{{203, "/dashboard/laatste"}};
  EXPECT_EQ(pending, expected);
}

TEST(NotificationText, TidiesTitleAndBodyAndDropsAnEmptyBody) {
  const std::string body400(400, 'b');
  // The tab inside the body is dropped rather than turned into a space, so only the real space
  // after it stays.
  EXPECT_EQ(notification_text(" Download klaar ", std::string(" Het bestand\t staat klaar. ")),
            (NotificationText{"Download klaar", "Het bestand staat klaar."}));
  EXPECT_EQ(notification_text("T", std::nullopt), (NotificationText{"T", std::nullopt}));
  // The body keeps its lines; the title is one line.
  EXPECT_EQ(notification_text("Twee\nregels", std::string("regel 1\nregel 2")),
            (NotificationText{"Twee regels", "regel 1\nregel 2"}));
  // A body of only blanks and controls tidies to nothing and is reported as no body, the same as
  // nullopt.
  EXPECT_EQ(notification_text("T", std::string(" \r\n ")), (NotificationText{"T", std::nullopt}));
  // A 130-char title becomes 119 chars plus the ellipsis, 120 in all, and a 400-char body becomes
  // 299 plus the ellipsis, 300 in all.
  EXPECT_EQ(notification_text(std::string(130, 't'), body400),
            (NotificationText{std::string(119, 't') + "\xE2\x80\xA6",
                              std::string(299, 'b') + "\xE2\x80\xA6"}));
}

}  // namespace
}  // namespace kx::shell
