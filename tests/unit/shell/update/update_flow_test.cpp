/*
 * Tests the update flow. A check asks the steps for an offer, downloads it, and on success shows a
 * restart prompt; a yes answer installs on a worker and then restarts. An atomic guard lets one
 * check run at a time. It stays set while the prompt is open and once a restart begins. Manual
 * checks report each outcome in a dialog, while automatic ones show only the prompt and the
 * rollback notice. FakeHost records calls and dialogs, and FakeUpdateSteps records the steps taken
 * and the thread install ran on; each test compares those lists.
 */
#include "shell/update/update_flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "shell/update/update_dialogs.h"
#include "shell/update/update_thread.h"
#include "support/fake_host.h"
#include "support/fake_update_steps.h"
#include "updates/bundle_install.h"

namespace kx::shell {
namespace {

using testing::FakeHost;
using testing::FakeUpdateSteps;
using testing::offer_of;
using Strings = std::vector<std::string>;

// Dialog titles as they appear in the host's record; the last test pins them to the texts in
// update_dialogs.
constexpr const char* kCheckFailed = "Controleren mislukt";
constexpr const char* kNoUpdate = "Geen update";
constexpr const char* kDownloadFailed = "Bijwerken mislukt";
constexpr const char* kPrompt = "Nieuwe versie beschikbaar";
constexpr const char* kRolledBack = "Update mislukt";

struct UpdateFlowTest : ::testing::Test {
  // First, so it outlives a prompt left open in the host.
  std::atomic<bool> guard{false};
  FakeHost host;
  FakeUpdateSteps steps;
  // The flow is built on the fixture's own host, steps and guard, which the tests then inspect.
  UpdateFlow flow{.host = host, .steps = steps, .guard = guard, .running_version = "0.1.1"};

  // Titles of the dialogs shown so far, answered or not.
  Strings shown() const {
    Strings titles;
    for (const auto& call : host.calls()) {
      // A prefix test for "show_dialog "; 12 is that prefix's length, so only the title is kept.
      if (call.rfind("show_dialog ", 0) == 0) titles.push_back(call.substr(12));
    }
    return titles;
  }
  // Sets the next check's answer to an offer of that version. Without it, a check finds no update,
  // as the spawned-check test shows.
  void offer(std::string version) { steps.check_answer = std::optional(offer_of(version)); }
  // The manual check is only spawned; run_spawned then runs it on this thread, so its result is
  // visible when this returns.
  void manual_check() {
    start_manual_update_check(flow);
    host.run_spawned();
  }
  // The user answers the prompt; the answer is carried out on the host's
  // worker pool, here a thread of its own.
  void answer(bool restart_now) {
    host.answer_dialog(restart_now);
    testing::run_on_a_thread_and_wait([this] { host.run_spawned(); });
  }
};

// --- What each outcome shows ----------------------------------------------------

TEST_F(UpdateFlowTest, EachOutcomeShowsItsDialogOnlyWhereItsKindOfCheckSpeaks) {
  enum class Outcome { CheckFails, NoUpdate, DownloadFails, Ready };
  struct Case {
    Outcome outcome;
    bool manual;
    Strings shown;
    Strings steps;
    bool guard_after;
  };
  const Strings check = {"check"};
  const Strings check_download = {"check", "download 0.2.0"};
  // Only a manual check shows its failure or no-update dialog. The guard is released after every
  // outcome except Ready, where the open prompt keeps it.
  const Case cases[] = {
      {Outcome::CheckFails, false, {}, check, false},
      {Outcome::CheckFails, true, {kCheckFailed}, check, false},
      {Outcome::NoUpdate, false, {}, check, false},
      {Outcome::NoUpdate, true, {kNoUpdate}, check, false},
      {Outcome::DownloadFails, false, {}, check_download, false},
      {Outcome::DownloadFails, true, {kDownloadFailed}, check_download, false},
      // A ready update is offered by both kinds, after the download; the prompt
      // holds the guard.
      {Outcome::Ready, false, {kPrompt}, check_download, true},
      {Outcome::Ready, true, {kPrompt}, check_download, true},
  };
  for (const auto& c : cases) {
    // A fresh host, fresh steps and a fresh guard for each case, so no dialogs or calls carry over
    // between cases.
    std::atomic<bool> guard{false};
    FakeHost host;
    FakeUpdateSteps steps;
    // fail() makes a step answer with an error; an offer with no download setup downloads
    // successfully.
    if (c.outcome == Outcome::CheckFails) steps.check_answer = fail("no manifest");
    if (c.outcome != Outcome::CheckFails && c.outcome != Outcome::NoUpdate)
      steps.check_answer = std::optional(offer_of("0.2.0"));
    if (c.outcome == Outcome::DownloadFails) steps.download_answer = fail("bad signature");

    run_update_check(
        UpdateFlow{.host = host, .steps = steps, .guard = guard, .running_version = "0.1.1"},
        c.manual);

    const std::string what = std::to_string(int(c.outcome)) + (c.manual ? " manual" : " auto");
    Strings titles;
    for (const auto& d : host.dialogs()) titles.push_back(d.title);
    EXPECT_EQ(titles, c.shown) << what;
    EXPECT_EQ(steps.calls(), c.steps) << what;
    EXPECT_EQ(guard.load(), c.guard_after) << what;
  }
}

TEST_F(UpdateFlowTest, TheDialogsCarryTheRunningAndTheOfferedVersion) {
  // The first check finds nothing; the second, after the offer, gets the prompt, whose choice
  // field carries the buttons.
  manual_check();
  offer("2.0.0-rc.1+build.7");
  manual_check();
  const auto dialogs = host.dialogs();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].text, no_update_message("0.1.1").text);
  EXPECT_EQ(dialogs[1].text, restart_prompt("2.0.0-rc.1+build.7").text);
  EXPECT_TRUE(dialogs[1].choice.has_value());
}

// --- One check at a time ----------------------------------------------------------

TEST_F(UpdateFlowTest, AManualCheckDuringAnAutomaticOneShowsNothingAndAsksNobody) {
  // entered tells the test that the automatic check is inside its check step, and go_on keeps it
  // there while the manual check is tried.
  std::promise<void> entered;
  std::promise<void> go_on;
  steps.during_check = [&, go = go_on.get_future().share()] {
    entered.set_value();
    go.wait();
  };
  std::thread automatic([&] { run_update_check(flow, /*manual=*/false); });
  entered.get_future().wait();

  // The guard is already taken, so the manual check returns at once, with no dialog and no second
  // check.
  manual_check();
  EXPECT_EQ(shown(), Strings{});
  EXPECT_EQ(steps.calls(), Strings{"check"});
  EXPECT_TRUE(guard.load());

  go_on.set_value();
  automatic.join();
  EXPECT_EQ(shown(), Strings{});  // no update, and automatic: nothing at all
  // Once the automatic check ends without an update, the guard is free again.
  EXPECT_FALSE(guard.load());
}

TEST_F(UpdateFlowTest, AnOpenPromptHoldsOffEveryOtherCheck) {
  offer("0.2.0");
  // The prompt is left unanswered, so the guard stays set and every later check of either kind
  // returns before checking.
  run_update_check(flow, /*manual=*/false);
  ASSERT_EQ(shown(), Strings{kPrompt});

  manual_check();
  run_update_check(flow, /*manual=*/false);
  run_update_check(flow, /*manual=*/true);
  EXPECT_EQ(shown(), Strings{kPrompt});
  EXPECT_EQ(steps.calls(), (Strings{"check", "download 0.2.0"}));
  EXPECT_TRUE(guard.load());
}

// --- The prompt's answer ------------------------------------------------------------

TEST_F(UpdateFlowTest, LaterOrAClosedBoxInstallsNothingAndTheNextCheckAsksAgain) {
  // The host reports "Later" and a box closed without a button alike.
  offer("0.2.0");
  // answer(false) stands for both Later and a closed box.
  run_update_check(flow, /*manual=*/false);
  answer(false);
  EXPECT_FALSE(guard.load());
  EXPECT_EQ(steps.calls(), (Strings{"check", "download 0.2.0"}));

  // Nothing was kept: the package is downloaded again and the prompt returns.
  manual_check();
  EXPECT_EQ(shown(), (Strings{kPrompt, kPrompt}));
  EXPECT_EQ(steps.calls(), (Strings{"check", "download 0.2.0", "check", "download 0.2.0"}));
  const auto calls = host.calls();
  EXPECT_EQ(std::find(calls.begin(), calls.end(), "restart"), calls.end());
}

TEST_F(UpdateFlowTest, RestartNowInstallsOnAThreadOfItsOwnThenRestarts) {
  offer("0.2.0");
  // 1000 filler bytes, so the install call records the package size as 1000.
  steps.download_answer = std::vector<std::uint8_t>(1000, 0x5a);
  run_update_check(flow, /*manual=*/true);

  // Never on the main thread, which gives the answer.
  host.answer_dialog(true);
  // Answering only queues the install; nothing is installed until the spawned job runs.
  EXPECT_EQ(steps.calls(), (Strings{"check", "download 0.2.0"}));
  testing::run_on_a_thread_and_wait([this] { host.run_spawned(); });
  EXPECT_EQ(steps.calls(), (Strings{"check", "download 0.2.0", "install 0.2.0 1000"}));
  ASSERT_TRUE(steps.install_thread().has_value());
  // The install ran on the helper thread, not on the thread that answered.
  EXPECT_NE(*steps.install_thread(), std::this_thread::get_id());
  EXPECT_EQ(host.calls().back(), "restart");
  EXPECT_EQ(shown(), Strings{kPrompt});
  // The shell is restarting: no check may start against the old version.
  EXPECT_TRUE(guard.load());
  // The guard is still set, so this check does nothing and the step calls stay at three.
  run_update_check(flow, /*manual=*/true);
  EXPECT_EQ(steps.calls().size(), 3u);
}

TEST_F(UpdateFlowTest, AFailedInstallIsSilentAndTheNextCheckOffersTheUpdateAgain) {
  offer("0.2.0");
  // A plain install failure shows no dialog and frees the guard, so the next automatic check
  // downloads and prompts again.
  steps.install_answer = fail("cannot write the folder");
  run_update_check(flow, /*manual=*/true);
  answer(true);

  EXPECT_EQ(shown(), Strings{kPrompt});
  EXPECT_FALSE(guard.load());
  const auto calls = host.calls();
  EXPECT_EQ(std::find(calls.begin(), calls.end(), "restart"), calls.end());

  run_update_check(flow, /*manual=*/false);
  EXPECT_EQ(shown(), (Strings{kPrompt, kPrompt}));
}

// A package whose program cannot start is the publisher's fault: said once,
// no restart. One that failed before is not offered at all.
TEST_F(UpdateFlowTest, APackageThatCannotStartIsSaidOnceAndNotOfferedAgain) {
  offer("0.2.0");
  // An error carrying the kUnstartableBundle marker is told apart from other install failures; it
  // gets the rollback dialog, which names both versions.
  steps.install_answer = fail(std::string(updates::kUnstartableBundle) + "bin/korvexa is a link");
  run_update_check(flow, /*manual=*/false);
  answer(true);
  EXPECT_EQ(shown(), (Strings{kPrompt, kRolledBack}));
  EXPECT_EQ(host.dialogs().back().text,
            "De update naar Korvexa 0.2.0 is mislukt: die versie kon niet starten. Je werkt "
            "verder met Korvexa 0.1.1.");
  const auto calls = host.calls();
  EXPECT_EQ(std::find(calls.begin(), calls.end(), "restart"), calls.end());
  EXPECT_FALSE(guard.load());

  // The steps now report the offer as having failed before, so the automatic check is silent and
  // the manual one reports no update.
  steps.failed_before_answer = true;
  run_update_check(flow, /*manual=*/false);
  manual_check();
  EXPECT_EQ(shown(), (Strings{kPrompt, kRolledBack, kNoUpdate}));
  EXPECT_FALSE(guard.load());
}

TEST_F(UpdateFlowTest, AnInstallOnTrialRestartsOnThatTrial) {
  offer("0.2.0");
  // An install that answers with a RestartTrial makes the host restart on that trial instead of
  // plainly.
  steps.install_answer = host::RestartTrial{.record = "trial", .kept_lock = {}};
  run_update_check(flow, /*manual=*/false);
  answer(true);
  EXPECT_EQ(host.calls().back(), "restart on trial");
}

TEST_F(UpdateFlowTest, TheStartsHousekeepingSaysOnceThatAnUpdateWasPutBack) {
  // With no version from after_start nothing is shown; once it reports 0.2.0, the rollback dialog
  // appears once.
  start_update_housekeeping(flow);
  host.run_spawned();
  EXPECT_EQ(shown(), Strings{});
  steps.after_start_answer = "0.2.0";
  start_update_housekeeping(flow);
  host.run_spawned();
  EXPECT_EQ(steps.calls(), (Strings{"after_start", "after_start"}));
  EXPECT_EQ(shown(), Strings{kRolledBack});
}

// --- How checks are started ---------------------------------------------------------------

TEST_F(UpdateFlowTest, TheManualCheckIsSpawnedAndNeverRunsOnTheCallersThread) {
  // The caller's thread only spawns; no step runs until the spawned job does.
  start_manual_update_check(flow);
  EXPECT_EQ(host.calls(), Strings{"spawn"});
  EXPECT_EQ(steps.calls(), Strings{});
  host.run_spawned();
  EXPECT_EQ(steps.calls(), Strings{"check"});
  EXPECT_EQ(shown(), Strings{kNoUpdate});
}

// Thrown from the sleep callback to get out of run_update_thread's loop.
struct StopThread {};

// Runs the update thread's body until its `sleeps`-th sleep, noting each sleep
// among the steps' calls.
void run_update_thread_until(const UpdateFlow& flow, FakeUpdateSteps& steps, int sleeps) {
  int slept = 0;
  // Twenty seconds before the first check, then 21600 seconds, six hours, between checks.
  const UpdateSchedule schedule{.first_wait = std::chrono::seconds(20),
                                .interval = std::chrono::seconds(21600)};
  try {
    // The callback stands in for the real sleep and notes each wait among the step calls, so its
    // order against the checks shows.
    run_update_thread(flow, schedule, [&](std::chrono::seconds wait) {
      steps.note("sleep " + std::to_string(wait.count()));
      // Throws on the sleeps-th sleep, so 4 sleeps leave room for three checks between them.
      if (++slept == sleeps) throw StopThread{};
    });
  } catch (const StopThread&) {
  }
}

TEST_F(UpdateFlowTest, TheUpdateThreadWaitsFirstThenChecksAfterEachInterval) {
  steps.check_answer = fail("offline");
  run_update_thread_until(flow, steps, 4);
  EXPECT_EQ(steps.calls(), (Strings{"sleep 20", "check", "sleep 21600", "check", "sleep 21600",
                                    "check", "sleep 21600"}));
  EXPECT_EQ(shown(), Strings{});  // automatic: failures are silent
}

TEST_F(UpdateFlowTest, AnUnansweredPromptMakesLaterPassesDoNothing) {
  offer("0.2.0");
  // After the first pass leaves the prompt open, the guard makes later passes return before
  // checking, so only sleeps follow.
  run_update_thread_until(flow, steps, 4);
  EXPECT_EQ(steps.calls(), (Strings{"sleep 20", "check", "download 0.2.0", "sleep 21600",
                                    "sleep 21600", "sleep 21600"}));
  EXPECT_EQ(shown(), Strings{kPrompt});
}

// --- The texts ------------------------------------------------------------------------------

TEST(UpdateDialogs, TitlesTextsAndButtonsAreExact) {
  // Each message has a title and a text; of the four, only the restart prompt has a choice.
  const auto failed = update_check_failed_message();
  EXPECT_EQ(failed.title, "Controleren mislukt");
  EXPECT_EQ(failed.text,
            "Controleren op updates is niet gelukt. Controleer je internetverbinding en probeer "
            "het later opnieuw.");
  EXPECT_FALSE(failed.choice.has_value());

  const auto none = no_update_message("1.10.0-beta.2+exp.sha.5114f85");
  EXPECT_EQ(none.title, "Geen update");
  EXPECT_EQ(none.text,
            "Je gebruikt de nieuwste versie van Korvexa (1.10.0-beta.2+exp.sha.5114f85).");
  EXPECT_FALSE(none.choice.has_value());

  const auto download = update_download_failed_message();
  EXPECT_EQ(download.title, "Bijwerken mislukt");
  EXPECT_EQ(download.text,
            "De nieuwe versie kon niet worden gedownload. Probeer het later opnieuw.");
  EXPECT_FALSE(download.choice.has_value());

  const auto prompt = restart_prompt("0.1.2");
  EXPECT_EQ(prompt.title, "Nieuwe versie beschikbaar");
  // U+2013 EN DASH is E2 80 93 in UTF-8; then two line feeds.
  EXPECT_EQ(prompt.text,
            "Nieuwe versie beschikbaar \xE2\x80\x93 nu herstarten?\x0A\x0A"
            "Korvexa 0.1.2 staat klaar. Werk je liever eerst iets af? Kies dan Later; we "
            "vragen het je dan later opnieuw.");
  ASSERT_TRUE(prompt.choice.has_value());
  EXPECT_EQ(prompt.choice->accept, "Nu herstarten");
  EXPECT_EQ(prompt.choice->decline, "Later");
}

}  // namespace
}  // namespace kx::shell
