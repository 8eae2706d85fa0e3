#include "host/rules/page_dialog_rules.h"

#include <gtest/gtest.h>

namespace kx::host {
namespace {

using std::chrono::milliseconds;

TEST(DialogKindNamed, OnlyTheFourNames) {
  EXPECT_EQ(dialog_kind_named("alert"), DialogKind::Alert);
  EXPECT_EQ(dialog_kind_named("confirm"), DialogKind::Confirm);
  EXPECT_EQ(dialog_kind_named("prompt"), DialogKind::Prompt);
  EXPECT_EQ(dialog_kind_named("print"), DialogKind::Print);
  for (const char* other : {"", "Alert", "beforeunload", "alert "}) {
    EXPECT_FALSE(dialog_kind_named(other)) << other;
  }
}

TEST(DialogAnnouncements, EachAnnouncementVouchesForOneDialogOfItsKindAndText) {
  DialogAnnouncements a;
  // Nobody announced it: a frame of another origin.
  EXPECT_FALSE(a.claim(DialogKind::Alert, "hallo", milliseconds(0)));

  a.announce(DialogKind::Alert, "hallo", milliseconds(10));
  EXPECT_TRUE(a.claim(DialogKind::Alert, "hallo", milliseconds(11)));
  // Used up: the same text again is another, unannounced dialog.
  EXPECT_FALSE(a.claim(DialogKind::Alert, "hallo", milliseconds(12)));

  // Another kind or another text is not what was announced.
  a.announce(DialogKind::Confirm, "Opslaan?", milliseconds(20));
  EXPECT_FALSE(a.claim(DialogKind::Prompt, "Opslaan?", milliseconds(21)));
  a.announce(DialogKind::Confirm, "Opslaan?", milliseconds(22));
  EXPECT_FALSE(a.claim(DialogKind::Confirm, "Opslaan? ", milliseconds(23)));
}

TEST(DialogAnnouncements, ADialogThatNeverCameVouchesForNothingLater) {
  DialogAnnouncements a;
  // Dropped by the engine: a later dialog of the same text is nobody's.
  a.announce(DialogKind::Prompt, "Wachtwoord", milliseconds(0));
  EXPECT_FALSE(a.claim(DialogKind::Prompt, "Wachtwoord", kAnnouncementLife + milliseconds(1)));

  // A dialog claims its own announcement and drops those before it.
  a.announce(DialogKind::Alert, "eerste", milliseconds(0));
  a.announce(DialogKind::Alert, "tweede", milliseconds(1));
  EXPECT_TRUE(a.claim(DialogKind::Alert, "tweede", milliseconds(2)));
  EXPECT_FALSE(a.claim(DialogKind::Alert, "eerste", milliseconds(3)));

  // A flood of announcements keeps only the latest.
  for (std::size_t i = 0; i < kMaxAnnouncements + 5; ++i) {
    a.announce(DialogKind::Print, "", milliseconds(100));
  }
  std::size_t claimed = 0;
  while (a.claim(DialogKind::Print, "", milliseconds(101))) ++claimed;
  EXPECT_EQ(claimed, kMaxAnnouncements);
}

TEST(DialogAnnouncements, APrintWaitsAsLongAsTheEngineHoldsItBack) {
  // print() during a slow request: the engine prints when the request ends,
  // and the page may show other dialogs meanwhile.
  DialogAnnouncements a;
  a.announce(DialogKind::Print, "", milliseconds(0));
  a.announce(DialogKind::Alert, "Opgeslagen", milliseconds(10));
  EXPECT_TRUE(a.claim(DialogKind::Alert, "Opgeslagen", milliseconds(11)));
  EXPECT_FALSE(a.claim(DialogKind::Confirm, "Zeker?", kAnnouncementLife * 3));
  EXPECT_TRUE(a.claim(DialogKind::Print, "", kAnnouncementLife * 5));
  EXPECT_FALSE(a.claim(DialogKind::Print, "", kAnnouncementLife * 5));

  // Once the page is gone its print vouches for nothing.
  a.announce(DialogKind::Print, "", milliseconds(0));
  a.forget_all();
  EXPECT_FALSE(a.claim(DialogKind::Print, "", milliseconds(1)));
}

TEST(OffersStop, FromTheSecondDialogOfARun) {
  DialogRun run;
  EXPECT_FALSE(offers_stop(run, milliseconds(0)));  // the first dialog
  run.last_closed = milliseconds(1000);
  EXPECT_TRUE(offers_stop(run, milliseconds(1000) + kDialogRunGap));
  EXPECT_FALSE(offers_stop(run, milliseconds(1001) + kDialogRunGap));  // a new run
}

}  // namespace
}  // namespace kx::host
