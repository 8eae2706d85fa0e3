#include "common/hand_over_watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

// A running shell that never answers: the start ends, says why, status 1.
TEST(HandOverWatchdogDeathTest, AWaitThatRunsOutEndsTheProcessWithTheMessage) {
  EXPECT_EXIT(
      {
        kx::HandOverWatchdog watchdog("Korvexa draait al, maar reageert niet.", 50ms);
        std::this_thread::sleep_for(60s);
      },
      testing::ExitedWithCode(1), "^Korvexa draait al, maar reageert niet.\n$");
}

// An answer in time (the watchdog gone, or settled while still held) leaves
// the process alone after the limit has passed.
TEST(HandOverWatchdogDeathTest, AnAnsweredWaitLetsTheProcessGoOn) {
  EXPECT_EXIT(
      {
        { kx::HandOverWatchdog ended("ended", 50ms); }
        kx::HandOverWatchdog held("held", 50ms);
        held.settle();
        std::this_thread::sleep_for(300ms);
        std::fprintf(stderr, "still here");
        std::exit(7);
      },
      testing::ExitedWithCode(7), "^still here$");
}
