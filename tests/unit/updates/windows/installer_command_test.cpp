#include "updates/windows/installer_command.h"

#include <gtest/gtest.h>

namespace kx::updates::windows {
namespace {

using Strings = std::vector<std::string>;

TEST(WindowsArgumentQuoting, QuotesOnlyWhereNeededAndEscapesByWindowsRules) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"korvexa://open", "\"korvexa://open\""},  // "/" is quoted
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"a\tb", "\"a\tb\""},
      {"C:\\dir\\", "C:\\dir\\"},              // backslashes alone stay literal
      {"C:\\my dir\\", "\"C:\\my dir\\\\\""},  // trailing backslashes doubled
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},  // backslash before a quote doubled, quote escaped
      // A quote alone forces quoting too: unquoted it would end an argument early.
      {"x\" /S /D=C:\\evil", "\"x\\\" /S /D=C:\\evil\""},
      {"\"", "\"\\\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_windows_argument(c.in), c.out) << c.in;
}

TEST(NsisCommand, ModesRelaunchAndArguments) {
  struct Case {
    InstallMode mode;
    bool relaunch;
    Strings process_args;
    Strings installer_args;
    Strings expected;
  };
  const Case cases[] = {
      // This build: passive, relaunch, the shell's own arguments.
      {InstallMode::Passive,
       true,
       {"korvexa://open/x"},
       {},
       {"/P", "/UPDATE", "/R", "/ARGS", "\"korvexa://open/x\""}},
      // No process arguments still passes "/ARGS".
      {InstallMode::Passive, true, {}, {}, {"/P", "/UPDATE", "/R", "/ARGS"}},
      {InstallMode::Quiet, true, {"a"}, {"/NCRC"}, {"/S", "/UPDATE", "/R", "/ARGS", "a", "/NCRC"}},
      // basicUi has no switch and no "/R".
      {InstallMode::BasicUi, true, {"a b"}, {}, {"/UPDATE", "/ARGS", "\"a b\""}},
      {InstallMode::Passive, false, {"a"}, {"/X"}, {"/P", "/UPDATE", "/X"}},
      {InstallMode::Passive,
       true,
       {"t\tab", "plain"},
       {},
       {"/P", "/UPDATE", "/R", "/ARGS", "\"t\tab\"", "plain"}},
  };
  for (const auto& c : cases) {
    auto command = nsis_command("/tmp/Korvexa-0.2.0-updater-abcdef/Korvexa-0.2.0-installer.exe",
                                {c.mode, c.installer_args, c.relaunch, c.process_args});
    EXPECT_EQ(command.program, "/tmp/Korvexa-0.2.0-updater-abcdef/Korvexa-0.2.0-installer.exe");
    EXPECT_EQ(command.args, c.expected);
  }
  auto command = nsis_command("setup.exe", {InstallMode::Passive, {}, true, {}});
  EXPECT_EQ(command.parameters(), "/P /UPDATE /R /ARGS");
}

// An NSIS installer reads `"x\" /S y"` as the argument `x\` followed by the
// switch /S: no quoting protects it, so such arguments never reach its command line.
TEST(NsisCommand, ProcessArgumentsWithADoubleQuoteAreLeftOut) {
  auto command = nsis_command(
      "setup.exe", {InstallMode::Passive,
                    {},
                    true,
                    {"korvexa://open/a", "x\" /S y", "\"", "/D=C:\\evil\"", "C:\\dir\\", "b"}});
  EXPECT_EQ(command.parameters(), "/P /UPDATE /R /ARGS \"korvexa://open/a\" C:\\dir\\ b");
}

TEST(MsiCommand, ProgramFromSystemRootAndArguments) {
  InstallerLaunchOptions options{
      InstallMode::Passive, {"/L*v", "log.txt"}, true, {"korvexa://open/a b", "x\"y", "plain"}};
  auto command = msi_command("C:\\Temp\\Korvexa-0.2.0-installer.msi", options, "C:\\Windows");
  EXPECT_EQ(command.program, "C:\\Windows\\System32\\msiexec.exe");
  EXPECT_EQ(command.args,
            (Strings{"/i", "\"C:\\Temp\\Korvexa-0.2.0-installer.msi\"", "/passive",
                     "/promptrestart", "/L*v", "log.txt", "AUTOLAUNCHAPP=True",
                     // Each argument quoted by Windows rules, then every quote doubled
                     // for the property value.
                     "LAUNCHAPPARGS=\"\"\"korvexa://open/a b\"\" \"\"x\\\"\"y\"\" plain\""}));

  EXPECT_EQ(msi_command("p.msi", options, std::nullopt).program, "msiexec.exe");
  EXPECT_EQ(msi_command("p.msi", options, "D:\\Win\\").program, "D:\\Win\\System32\\msiexec.exe");

  struct Mode {
    InstallMode mode;
    const char* flag;
  };
  for (auto [mode, flag] : {Mode{InstallMode::BasicUi, "/qb+"}, Mode{InstallMode::Quiet, "/quiet"},
                            Mode{InstallMode::Passive, "/passive"}}) {
    auto c = msi_command("p.msi", {mode, {}, false, {"a"}}, std::nullopt);
    EXPECT_EQ(c.args, (Strings{"/i", "\"p.msi\"", flag, "/promptrestart"}));
  }
  auto none = msi_command("p.msi", {InstallMode::Passive, {}, true, {}}, std::nullopt);
  EXPECT_EQ(none.args.back(), "LAUNCHAPPARGS=\"\"");
}

}  // namespace
}  // namespace kx::updates::windows
