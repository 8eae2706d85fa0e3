#include "launcher/info_option.h"

#include <gtest/gtest.h>

#include <vector>

namespace kx::launcher {
namespace {

struct Case {
  std::vector<const char*> args;  // after the program path
  InfoOption expected;
};

TEST(InfoOption, OnlyALoneExactOptionIsAnswered) {
  const Case cases[] = {
      {{"--version"}, InfoOption::version},
      {{"--help"}, InfoOption::help},
      // An ordinary start, with or without a link.
      {{}, InfoOption::none},
      {{"korvexa://dashboard/reports"}, InfoOption::none},
      // Not alone: the start goes on as any other, the options are not answered.
      {{"--version", "--help"}, InfoOption::none},
      {{"korvexa://dashboard", "--version"}, InfoOption::none},
      {{"--help", ""}, InfoOption::none},
      // Only the exact spelling; no abbreviations, values or other forms.
      {{"-v"}, InfoOption::none},
      {{"-h"}, InfoOption::none},
      {{"--Version"}, InfoOption::none},
      {{"--version="}, InfoOption::none},
      {{"--help "}, InfoOption::none},
      {{"version"}, InfoOption::none},
      {{""}, InfoOption::none},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"korvexa"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const int argc = int(argv.size());
    argv.push_back(nullptr);
    EXPECT_EQ(info_option(argc, argv.data()), c.expected)
        << (c.args.empty() ? "(none)" : c.args.front());
  }
}

}  // namespace
}  // namespace kx::launcher
