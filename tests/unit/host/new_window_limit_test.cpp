#include "host/new_window_limit.h"

#include <gtest/gtest.h>

#include <vector>

namespace kx::host {
namespace {

using std::chrono::milliseconds;

// Which of the requests, made at the given times, a bucket lets through.
std::vector<bool> run(const Allowance& allowance, const std::vector<int>& times_ms) {
  Bucket bucket{.tokens = allowance.burst};
  std::vector<bool> admitted;
  for (int t : times_ms) admitted.push_back(take_token(bucket, allowance, milliseconds(t)));
  return admitted;
}

TEST(TakeToken, BurstThenOneEachInterval) {
  const Allowance a{.burst = 3, .interval = milliseconds(1000)};
  // Three at once, the fourth waits for the next interval after the first spend.
  EXPECT_EQ(run(a, {100, 100, 100, 100, 1099, 1100, 1101, 2100}),
            (std::vector<bool>{true, true, true, false, false, true, false, true}));
}

TEST(TakeToken, RefillsToTheBurstAndNoFurther) {
  const Allowance a{.burst = 2, .interval = milliseconds(1000)};
  EXPECT_EQ(run(a, {0, 0, 0, 60'000, 60'000, 60'000}),
            (std::vector<bool>{true, true, false, true, true, false}));
}

TEST(TakeToken, AFullBucketStartsItsClockAtTheNextRequest) {
  // Idle time while full is not saved up: after a long pause one request
  // empties one token, and the next token takes a full interval from then.
  const Allowance a{.burst = 1, .interval = milliseconds(1000)};
  EXPECT_EQ(run(a, {10'000, 10'999, 11'000}), (std::vector<bool>{true, false, true}));
}

TEST(TakeToken, PartialIntervalsCarryOver) {
  const Allowance a{.burst = 2, .interval = milliseconds(1000)};
  // Spent at 0 and 0; refilled at 1000 and 2000, whatever the requests between.
  EXPECT_EQ(run(a, {0, 0, 600, 1000, 1500, 2000}),
            (std::vector<bool>{true, true, false, true, false, true}));
}

TEST(AdmitNewWindow, APageOnItsOwnCannotUseUpTheUsersClicks) {
  NewWindowBudget budget;
  const milliseconds t(1'000'000);
  for (int i = 0; i < kWithoutUserGesture.burst; ++i) {
    EXPECT_TRUE(admit_new_window(budget, false, t)) << i;
  }
  EXPECT_FALSE(admit_new_window(budget, false, t));
  EXPECT_TRUE(admit_new_window(budget, true, t));
  EXPECT_FALSE(admit_new_window(budget, false, t + kWithoutUserGesture.interval - milliseconds(1)));
  EXPECT_TRUE(admit_new_window(budget, false, t + kWithoutUserGesture.interval));
}

TEST(AdmitNewWindow, AClickHandlerOpeningInALoopGetsTheBurst) {
  NewWindowBudget budget;
  const milliseconds t(1'000'000);
  int admitted = 0;
  for (int i = 0; i < 50; ++i) admitted += admit_new_window(budget, true, t) ? 1 : 0;
  EXPECT_EQ(admitted, kWithUserGesture.burst);
  // A user clicking once a second keeps up.
  for (int i = 1; i <= 5; ++i) {
    EXPECT_TRUE(admit_new_window(budget, true, t + i * kWithUserGesture.interval)) << i;
  }
}

}  // namespace
}  // namespace kx::host
