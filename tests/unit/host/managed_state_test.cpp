/*
 * Checks that ManagedState holds one shared value per type: get returns the stored pointer or
 * null, and a second manage of the same type fails and keeps the first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/host.h"

namespace kx::host {
namespace {

TEST(ManagedState, KeepsOneValuePerTypeAndGivesItBackByType) {
  ManagedState state;
  auto number = std::make_shared<int>(7);
  ASSERT_TRUE(state.manage(number).ok());
  ASSERT_TRUE(state.manage(std::make_shared<std::string>("x")).ok());

  EXPECT_EQ(state.get<int>(), number);
  EXPECT_EQ(*state.get<std::string>(), "x");
  EXPECT_EQ(state.get<double>(), nullptr);

  EXPECT_FALSE(state.manage(std::make_shared<int>(8)).ok());
  EXPECT_EQ(*state.get<int>(), 7);
}

}  // namespace
}  // namespace kx::host
