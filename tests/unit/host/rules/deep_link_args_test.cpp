/*
 * Checks that deep_link_from_args yields a link only when the sole argument is an address under
 * one of the given schemes, and nothing for any other argument list.
 */
#include "host/rules/deep_link_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx::host {
namespace {

const std::vector<std::string> kSchemes{"korvexa"};

// Turns the parsed link into its href, so each case compares as a plain string or nullopt.
std::optional<std::string> link_of(std::vector<std::string> args) {
  auto link = deep_link_from_args(args, kSchemes);
  if (!link) return std::nullopt;
  return link->href();
}

TEST(DeepLinkArgs, OneLinkOfTheSchemeIsALink) {
  EXPECT_EQ(link_of({"korvexa://dashboard/facturen?jaar=2024"}),
            "korvexa://dashboard/facturen?jaar=2024");
  // The scheme matches regardless of case, and href gives it back in lower case.
  EXPECT_EQ(link_of({"KORVEXA://dashboard"}), "korvexa://dashboard");
}

TEST(DeepLinkArgs, AnythingElseIsNoLink) {
  const std::vector<std::vector<std::string>> cases{
      {},
      {"korvexa://dashboard", "korvexa://dashboard/b"},
      {"korvexa://dashboard", "--verbose"},
      {"https://app.korvexa.nl/dashboard"},
      {"korvexa-dev://dashboard"},
      {"dashboard/facturen"},
      {""},
      {"korvexa"},
  };
  for (const auto& args : cases) {
    EXPECT_EQ(link_of(args), std::nullopt) << (args.empty() ? "(none)" : args.front());
  }
}

}  // namespace
}  // namespace kx::host
