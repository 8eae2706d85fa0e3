// The page scripts run by a real JavaScript engine: the page must receive exactly
// the text the shell put into them. Node evaluates each script as a classic
// script against a stand-in window that records events and navigations.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/page/page_scripts.h"

namespace kx::shell {
namespace {

// Runs the script in a document of the application with the bridge flag set
// and without, in a built-in page (no flag), and in a document of another site
// that set the flag; prints one line per run with what the page saw, texts as
// hex of their UTF-8 bytes. The scripts are made for kOrigin.
constexpr std::string_view kHarness = R"js(
const fs = require('fs');
const vm = require('vm');
const hex = (s) => Buffer.from(s, 'utf8').toString('hex');
const runs = [
  ['bridge', true, 'https://app.korvexa.nl'],
  ['plain', false, 'https://app.korvexa.nl'],
  ['builtin', false, 'korvexa-app://korvexa.localhost'],
  ['foreign', true, 'https://elders.korvexa.nl'],
];
for (const file of process.argv.slice(2)) {
  const script = fs.readFileSync(file, 'utf8');
  for (const [name, bridge, origin] of runs) {
    const seen = [];
    const window = {
      __kxDesktopBridge: bridge,
      dispatchEvent(e) {
        seen.push('event ' + e.type + ' ' + typeof e.detail + ' ' + hex(e.detail));
        return true;
      },
    };
    class CustomEvent {
      constructor(type, init) { this.type = type; this.detail = init.detail; }
    }
    const location = {
      origin,
      assign(u) { seen.push('assign ' + typeof u + ' ' + hex(u)); },
      reload() { seen.push('reload'); },
    };
    vm.runInNewContext(script, { window, CustomEvent, location });
    console.log(name + ': ' + seen.join(' | '));
  }
  console.log('--');
}
)js";

std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

class PageScriptsInJs : public ::testing::Test {
 protected:
  void SetUp() override {
    node_ = KX_NODE;
    if (access(node_.c_str(), X_OK) != 0) GTEST_SKIP() << "node is not installed";
    std::string pattern = (std::filesystem::temp_directory_path() / "kx-page-js-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ / "harness.js") << kHarness;
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // What the page saw for each script: a line with the bridge flag set, then one
  // without. One engine start for all of them keeps the test quick.
  std::vector<std::string> run(const std::vector<std::string>& scripts) {
    std::string command = "'" + node_ + "' '" + (dir_ / "harness.js").string() + "'";
    for (std::size_t i = 0; i < scripts.size(); ++i) {
      const std::filesystem::path file = dir_ / ("script" + std::to_string(i) + ".js");
      std::ofstream(file, std::ios::binary) << scripts[i];
      command += " '" + file.string() + "'";
    }
    command += " 2>&1";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[4096];
      while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
      if (const int status = pclose(pipe); status != 0) {
        ADD_FAILURE() << "node exit status " << status << ":\n" << out;
      }
    } else {
      ADD_FAILURE() << "popen failed";
    }
    std::vector<std::string> seen;
    for (std::size_t from = 0, at; (at = out.find("--\n", from)) != std::string::npos;
         from = at + 3) {
      seen.push_back(out.substr(from, at - from));
    }
    return seen;
  }

  std::string node_;
  std::filesystem::path dir_;
};

const std::vector<std::string> kTexts = {
    "search",
    R"(say "hi" & it's </script> \ done)",
    R"(\u0041 \n stays as written)",
    "'); location.assign('x'); ('",
    "lines\xE2\x80\xA8"
    "and\xE2\x80\xA9"
    "paragraphs",
    "Ünïcødé ß Ω 😀 日本",
    std::string("controls \t\n\r\b\f\x01\x1F\x7F\xC2\x85 end"),
    "",
};

constexpr const char* kOrigin = "https://app.korvexa.nl";

// Another site's document gets nothing, not even the fallback.
TEST_F(PageScriptsInJs, CommandDispatchDeliversTheIdUnchangedToOwnDocumentsOnly) {
  std::vector<std::string> scripts;
  std::vector<std::string> expected;
  for (const std::string& id : kTexts) {
    scripts.push_back(page_command_script(kOrigin, id, "location.reload();"));
    expected.push_back("bridge: event kx:desktop-command string " + hex(id) +
                       "\nplain: reload\nbuiltin: reload\nforeign: \n");
  }
  // An empty fallback does nothing without the flag.
  scripts.push_back(page_command_script(kOrigin, "search", ""));
  expected.push_back("bridge: event kx:desktop-command string " + hex("search") +
                     "\nplain: \nbuiltin: \nforeign: \n");
  EXPECT_EQ(run(scripts), expected);
}

TEST_F(PageScriptsInJs, InAppOpenDeliversThePathOrNavigatesToOriginPlusPath) {
  const std::string origin = kOrigin;
  std::vector<std::string> scripts;
  std::vector<std::string> expected;
  for (const std::string& text : kTexts) {
    const std::string path = "/dashboard/" + text;
    scripts.push_back(in_app_open_script(origin, path));
    const std::string assign = "assign string " + hex(origin + path);
    expected.push_back("bridge: event kx:desktop-open string " + hex(path) + "\nplain: " + assign +
                       "\nbuiltin: " + assign + "\nforeign: \n");
  }
  EXPECT_EQ(run(scripts), expected);
}

}  // namespace
}  // namespace kx::shell
