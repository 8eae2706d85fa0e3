/*
 * Checks how the Windows installer settings are read from a JSON updater section: the defaults
 * without a windows member, both camelCase and kebab-case keys, the text accepted for each install
 * mode, the malformed sections refused, and the product's own settings.
 */
#include "updates/windows/installer_settings.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kx::updates::windows {
namespace {

using nlohmann::json;
using Strings = std::vector<std::string>;

TEST(InstallerSettings, PassiveWithoutArgumentsWhenTheWindowsMemberIsAbsent) {
  // With no windows member the settings fall back to passive mode and no extra installer
  // arguments.
  auto settings = parse_installer_settings(json{{"pubkey", "key"}});
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->install_mode, InstallMode::Passive);
  EXPECT_TRUE(settings->installer_args.empty());
}

TEST(InstallerSettings, ReadsCamelCaseAndKebabCaseKeys) {
  for (bool kebab : {false, true}) {
    // Picks the camelCase or kebab-case key for the current pass, so both spellings run through
    // the same checks.
    auto k = [&](const char* camel, const char* kebab_name) { return kebab ? kebab_name : camel; };
    json section = {
        {"pubkey", "key"},
        {"windows",
         {{k("installMode", "install-mode"), "quiet"},
          {k("installerArgs", "installer-args"), {"/D=x", "/NCRC"}}}},
    };
    auto settings = parse_installer_settings(section);
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_EQ(settings->install_mode, InstallMode::Quiet);
    EXPECT_EQ(settings->installer_args, (Strings{"/D=x", "/NCRC"}));
  }
  // Each install mode is accepted in exactly its camelCase spelling.
  for (auto [text, mode] :
       {std::pair{"basicUi", InstallMode::BasicUi}, std::pair{"quiet", InstallMode::Quiet},
        std::pair{"passive", InstallMode::Passive}}) {
    EXPECT_EQ(parse_install_mode(text), mode) << text;
  }
}

TEST(InstallerSettings, RejectsBadSections) {
  // Refused: a section that is not an object, a windows member that is not an object, an unknown
  // mode, a mode that is not text, arguments that are not text or not an array, and the same key
  // given in both spellings.
  const json cases[] = {
      json::array(),
      json{{"pubkey", "k"}, {"windows", "passive"}},
      json{{"pubkey", "k"}, {"windows", {{"installMode", "loud"}}}},
      json{{"pubkey", "k"}, {"windows", {{"installMode", 1}}}},
      json{{"pubkey", "k"}, {"windows", {{"installerArgs", {1}}}}},
      json{{"pubkey", "k"}, {"windows", {{"installerArgs", "/S"}}}},
      json{{"pubkey", "k"}, {"windows", {{"installMode", "quiet"}, {"install-mode", "quiet"}}}},
  };
  for (const auto& section : cases) EXPECT_FALSE(parse_installer_settings(section)) << section;
}

TEST(InstallerSettings, ProductIsPassiveWithoutArguments) {
  // The settings built into the product are passive with no extra arguments.
  auto settings = product_installer_settings();
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->install_mode, InstallMode::Passive);
  EXPECT_TRUE(settings->installer_args.empty());
}

}  // namespace
}  // namespace kx::updates::windows
