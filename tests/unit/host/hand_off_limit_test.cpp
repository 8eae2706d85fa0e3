#include "host/hand_off_limit.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

namespace kx::host {
namespace {

using std::chrono::milliseconds;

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
  HandOffBudget budget;
  const milliseconds t(1'000'000);
  // Another site's frame asking on its own gets nothing, as often as it asks,
  // and spends nothing of what the application has.
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(admit_hand_off(budget, false, false, t));
  for (int i = 0; i < kHandOffWithoutUserGesture.burst; ++i) {
    EXPECT_TRUE(admit_hand_off(budget, false, true, t)) << i;
  }
  // The application looping on its own runs dry, then gets one an interval.
  EXPECT_FALSE(admit_hand_off(budget, false, true, t));
  EXPECT_FALSE(admit_hand_off(budget, false, true,
                              t + kHandOffWithoutUserGesture.interval - milliseconds(1)));
  EXPECT_TRUE(admit_hand_off(budget, false, true, t + kHandOffWithoutUserGesture.interval));
}

TEST(AdmitHandOff, TheUsersClicksHaveTheirOwnBoundedBucket) {
  HandOffBudget budget;
  const milliseconds t(1'000'000);
  for (int i = 0; i < kHandOffWithoutUserGesture.burst; ++i) admit_hand_off(budget, false, true, t);
  // What the page spent by itself does not take the user's click.
  EXPECT_TRUE(admit_hand_off(budget, true, false, t));
  // One click handler handing on in a loop gets the burst, not a flood.
  int admitted = 1;
  for (int i = 0; i < 50; ++i) admitted += admit_hand_off(budget, true, false, t) ? 1 : 0;
  EXPECT_EQ(admitted, kHandOffWithUserGesture.burst);
  // A user clicking once a second keeps up.
  for (int i = 1; i <= 5; ++i) {
    EXPECT_TRUE(admit_hand_off(budget, true, false, t + i * kHandOffWithUserGesture.interval)) << i;
  }
}

}  // namespace
}  // namespace kx::host
