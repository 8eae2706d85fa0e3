#include "host/rules/gesture_budget.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>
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
  GestureBudget budget(kNewWindowPolicy);
  const Allowance& kWithoutUserGesture = kNewWindowPolicy.without_gesture;
  const milliseconds t(1'000'000);
  for (int i = 0; i < kWithoutUserGesture.burst; ++i) {
    EXPECT_TRUE(admit(budget, false, t)) << i;
  }
  EXPECT_FALSE(admit(budget, false, t));
  EXPECT_TRUE(admit(budget, true, t));
  EXPECT_FALSE(admit(budget, false, t + kWithoutUserGesture.interval - milliseconds(1)));
  EXPECT_TRUE(admit(budget, false, t + kWithoutUserGesture.interval));
}

TEST(AdmitNewWindow, AClickHandlerOpeningInALoopGetsTheBurst) {
  GestureBudget budget(kNewWindowPolicy);
  const Allowance& kWithUserGesture = kNewWindowPolicy.with_gesture;
  const milliseconds t(1'000'000);
  int admitted = 0;
  for (int i = 0; i < 50; ++i) admitted += admit(budget, true, t) ? 1 : 0;
  EXPECT_EQ(admitted, kWithUserGesture.burst);
  // A user clicking once a second keeps up.
  for (int i = 1; i <= 5; ++i) {
    EXPECT_TRUE(admit(budget, true, t + i * kWithUserGesture.interval)) << i;
  }
}

constexpr std::array<std::string_view, 2> kOwn{"https://app.korvexa.nl",
                                               "korvexa-app://korvexa.localhost"};
constexpr std::array<std::string_view, 1> kLocal{"http://127.0.0.1:47613"};

TEST(ReferredBy, OnlyPagesOfTheOwnOrigins) {
  // What WebKit sends: the whole address or, to another origin, the origin and "/".
  for (const char* own : {"https://app.korvexa.nl/", "https://app.korvexa.nl/dashboard?x=1",
                          "https://APP.korvexa.nl:443/a"}) {
    EXPECT_TRUE(referred_by(own, kOwn)) << own;
  }
  EXPECT_TRUE(referred_by("http://127.0.0.1:47613/dashboard", kLocal));
  for (const char* other : {
           "",                                            // none: a page that sends none, mail, tel
           "https://elders.korvexa.nl/frame",             // a frame of another site
           "https://app.korvexa.nl.evil.example/",        // a look-alike
           "https://app.korvexa.nl@evil.example/",        // credentials before another host
           "http://app.korvexa.nl/",                      // another scheme
           "https://app.korvexa.nl:8443/",                // another port
           "korvexa-app://korvexa.localhost/index.html",  // never sent; opaque besides
           "blob:https://app.korvexa.nl/4d2c5e0f",        // never sent
           "not a url",
       }) {
    EXPECT_FALSE(referred_by(other, kOwn)) << other;
  }
  EXPECT_FALSE(referred_by("http://127.0.0.1:4761/", kLocal));
}

TEST(AdmitHandOff, WithoutAGestureOnlyWhatTheApplicationAsksFor) {
  GestureBudget budget(kHandOffPolicy);
  const milliseconds t(1'000'000);
  // Another site's frame asking on its own gets nothing, as often as it asks,
  // and spends nothing of what the application has.
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(admit_hand_off(budget, false, false, t));
  for (int i = 0; i < kHandOffPolicy.without_gesture.burst; ++i) {
    EXPECT_TRUE(admit_hand_off(budget, false, true, t)) << i;
  }
  // The application looping on its own runs dry, then gets one an interval.
  EXPECT_FALSE(admit_hand_off(budget, false, true, t));
  EXPECT_FALSE(admit_hand_off(budget, false, true,
                              t + kHandOffPolicy.without_gesture.interval - milliseconds(1)));
  EXPECT_TRUE(admit_hand_off(budget, false, true, t + kHandOffPolicy.without_gesture.interval));
}

TEST(AdmitHandOff, TheUsersClicksHaveTheirOwnBoundedBucket) {
  GestureBudget budget(kHandOffPolicy);
  const milliseconds t(1'000'000);
  for (int i = 0; i < kHandOffPolicy.without_gesture.burst; ++i)
    admit_hand_off(budget, false, true, t);
  // What the page spent by itself does not take the user's click.
  EXPECT_TRUE(admit_hand_off(budget, true, false, t));
  // One click handler handing on in a loop gets the burst, not a flood.
  int admitted = 1;
  for (int i = 0; i < 50; ++i) admitted += admit_hand_off(budget, true, false, t) ? 1 : 0;
  EXPECT_EQ(admitted, kHandOffPolicy.with_gesture.burst);
  // A user clicking once a second keeps up.
  for (int i = 1; i <= 5; ++i) {
    EXPECT_TRUE(admit_hand_off(budget, true, false, t + i * kHandOffPolicy.with_gesture.interval))
        << i;
  }
}

}  // namespace
}  // namespace kx::host
