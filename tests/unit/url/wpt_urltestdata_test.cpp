// Runs the Web Platform Tests URL parsing data unchanged: every object in
// urltestdata.json is one test case, named by its index in the file.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "url/url.h"

namespace {

struct WptCase {
  std::size_t index = 0;  // position in the JSON array, comments included
  std::string input;
  std::optional<std::string> base;  // nullopt: the input must be an absolute URL
  bool failure = false;
  nlohmann::json expected;
};

// Keeps failure messages readable instead of a byte dump of the parameter.
void PrintTo(const WptCase& c, std::ostream* os) {
  *os << "#" << c.index << " " << nlohmann::json(c.input).dump();
}

std::vector<WptCase> load_cases() {
  std::ifstream file(KX_TESTDATA_DIR "/url/urltestdata.json");
  const auto data = nlohmann::json::parse(file, nullptr, /*allow_exceptions=*/false);
  std::vector<WptCase> cases;
  if (!data.is_array()) return cases;  // reported by the DataLoaded test
  for (std::size_t i = 0; i < data.size(); ++i) {
    const auto& item = data[i];
    if (item.is_string()) continue;  // comments between the cases
    WptCase c;
    c.index = i;
    c.input = item.at("input").get<std::string>();
    if (!item.at("base").is_null()) c.base = item.at("base").get<std::string>();
    c.failure = item.value("failure", false);
    c.expected = item;
    cases.push_back(std::move(c));
  }
  return cases;
}

const std::vector<WptCase>& all_cases() {
  static const std::vector<WptCase> cases = load_cases();
  return cases;
}

TEST(WptUrlTestData, DataLoaded) {
  // The file holds 891 cases; far fewer means it was not found or not read.
  EXPECT_GT(all_cases().size(), 800u);
}

class WptUrlTest : public testing::TestWithParam<WptCase> {};

TEST_P(WptUrlTest, Parses) {
  const WptCase& c = GetParam();
  SCOPED_TRACE("input: " + nlohmann::json(c.input).dump() +
               " base: " + (c.base ? nlohmann::json(*c.base).dump() : "null"));

  std::optional<kx::url::Url> base;
  if (c.base) {
    auto parsed = kx::url::parse(*c.base);
    if (!parsed) {
      EXPECT_TRUE(c.failure) << "base did not parse: " << parsed.error();
      return;
    }
    base = std::move(*parsed);
  }
  const auto url = kx::url::parse(c.input, base ? &*base : nullptr);
  if (c.failure) {
    EXPECT_FALSE(url.ok()) << "parsed as " << url->href();
    return;
  }
  ASSERT_TRUE(url.ok()) << url.error();

  const auto& e = c.expected;
  EXPECT_EQ(url->href(), e.at("href").get<std::string>());
  if (e.contains("origin")) {
    EXPECT_EQ(kx::url::origin_of(*url).serialize(), e.at("origin").get<std::string>());
  }
  EXPECT_EQ(url->protocol(), e.at("protocol").get<std::string>());
  EXPECT_EQ(url->username, e.at("username").get<std::string>());
  EXPECT_EQ(url->password, e.at("password").get<std::string>());
  EXPECT_EQ(url->host_port(), e.at("host").get<std::string>());
  EXPECT_EQ(url->hostname(), e.at("hostname").get<std::string>());
  EXPECT_EQ(url->port_text(), e.at("port").get<std::string>());
  EXPECT_EQ(url->pathname(), e.at("pathname").get<std::string>());
  EXPECT_EQ(url->search(), e.at("search").get<std::string>());
  EXPECT_EQ(url->hash(), e.at("hash").get<std::string>());

  // The serialisation must be a fixed point of the parser.
  const auto reparsed = kx::url::parse(url->href());
  ASSERT_TRUE(reparsed.ok()) << reparsed.error();
  EXPECT_EQ(reparsed->href(), url->href());
}

std::string case_name(const testing::TestParamInfo<WptCase>& info) {
  const WptCase& c = info.param;
  std::string name = "i" + std::to_string(c.index);
  name += c.base ? "_relative" : "_absolute";
  if (c.failure) name += "_failure";
  return name;
}

INSTANTIATE_TEST_SUITE_P(UrlTestData, WptUrlTest, testing::ValuesIn(all_cases()), case_name);

}  // namespace
