#include "host/rules/command_access.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>

#include "host/command_names.h"

namespace kx::host {
namespace {

url::Url parsed(std::string_view text) {
  auto u = url::parse(text);
  if (!u) throw std::runtime_error("test URL does not parse: " + std::string(text));
  return std::move(u).value();
}

const url::Url kPublic = parsed("https://app.korvexa.nl");

constexpr std::array kAdmitted{commands::kNotify,        commands::kPrint,
                               commands::kSetBadge,      commands::kSetTitle,
                               commands::kStartDragging, commands::kToggleMaximize};

// "" stands for admitted.
std::string outcome(std::string_view window, std::string_view document, std::string_view command,
                    const url::Url& public_origin = kPublic) {
  const Result<void> r = decide_access(window, document, command, public_origin);
  return r ? "" : r.error();
}

TEST(AccessDecision, AdmitsBuiltInAndServicePagesInMainForTheSixCommands) {
  for (const char* page : {
           "korvexa-app://korvexa.localhost/index.html",
           "korvexa-app://korvexa.localhost/index.html?offline=1&to=%2Fdashboard",
           "https://app.korvexa.nl/",
           "https://app.korvexa.nl/dashboard/facturen?jaar=2024#regel-3",
           "https://APP.Korvexa.NL:443/dashboard",  // the same host and port once parsed
           "https://user@app.korvexa.nl/",
       }) {
    for (std::string_view command : kAdmitted) {
      EXPECT_EQ(outcome("main", page, command), "") << page << " " << command;
    }
  }
}

TEST(AccessDecision, RefusesEveryOtherPage) {
  for (const char* page : {
           "http://app.korvexa.nl/dashboard",           // plain http
           "https://app.korvexa.nl:8443/dashboard",     // another port
           "https://sub.app.korvexa.nl/",               // a sub-domain
           "https://korvexa.nl/",                       // the parent domain
           "https://app.korvexa.nl.example.org/",       // a look-alike
           "https://example.org/",                      // another site
           "http://127.0.0.1:5173/dashboard",           // a local development base URL
           "http://korvexa.localhost/index.html",       // not served by the shell
           "korvexa-app://korvexa.localhost:8080/",     // another origin of the shell's scheme
           "korvexa-app://user@korvexa.localhost/",     // a name the host serves nothing under
           "korvexa-app://other.localhost/index.html",  // a host the shell does not serve
           "korvexa-app://KORVEXA.LOCALHOST/index.html",
           "blob:https://app.korvexa.nl/6b0f0f4e-7d1c-4a8e-9a57-2b8f0c3d1e55",
           "about:blank",
           "data:text/html,<script>x()</script>",
           "file:///home/user/app.korvexa.nl/index.html",
           "not a url",
       }) {
    for (std::string_view command : kAdmitted) {
      EXPECT_EQ(outcome("main", page, command),
                "Command " + std::string(command) + " not allowed from this page")
          << page;
    }
  }
}

TEST(AccessDecision, RefusesOtherWindowsWhateverTheyShow) {
  // A pop-up is refused as a window, also when it shows a page of an admitted
  // kind or one of no kind at all.
  for (const char* window : {"other", "Main", "main ", ""}) {
    for (const char* page :
         {"https://app.korvexa.nl/dashboard", "korvexa-app://korvexa.localhost/index.html",
          "blob:https://app.korvexa.nl/6b0f0f4e", "https://example.org/", "about:blank",
          "not a url"}) {
      EXPECT_EQ(outcome(window, page, commands::kPrint),
                "Command desktop_print not allowed in this window")
          << window << " " << page;
    }
  }
}

TEST(AccessDecision, RefusesEveryOtherCommandOnAdmittedPages) {
  for (const char* command :
       {"desktop_open", "open_url", "show_message", "window_close", "window_set_title", "about",
        "desktop_about", "Desktop_print", "desktop_print ", "desktop-print", ""}) {
    for (const char* page :
         {"https://app.korvexa.nl/dashboard", "korvexa-app://korvexa.localhost/index.html"}) {
      EXPECT_EQ(outcome("main", page, command), "Command " + std::string(command) + " not allowed")
          << command << " " << page;
    }
  }
}

TEST(AccessDecision, FollowsTheConfiguredPublicHost) {
  const url::Url test_origin = parsed("https://test.korvexa.invalid");
  EXPECT_EQ(outcome("main", "https://test.korvexa.invalid/x", commands::kSetTitle, test_origin),
            "");
  EXPECT_NE(outcome("main", "https://app.korvexa.nl/x", commands::kSetTitle, test_origin), "");
  EXPECT_EQ(outcome("main", "korvexa-app://korvexa.localhost/index.html", commands::kSetTitle,
                    test_origin),
            "");
}

TEST(AccessPolicyTable, ARefusingPermissionBeatsAnAdmittingOneAndUnknownNamesGrantNothing) {
  // The permissions this build defines, granted by a capability of one's own:
  // each host command's refusing permission refuses that command and no other,
  // and a name the table does not hold admits nothing.
  const AccessPolicy built = access_policy();
  const url::Url page = parsed("https://app.korvexa.nl/");
  struct Case {
    std::string_view command;
    std::array<std::string_view, 2> listed;
    bool admitted;
  };
  const Case cases[] = {
      {commands::kNotify, {"allow-desktop-notify", "deny-desktop-notify"}, false},
      {commands::kPrint, {"allow-desktop-print", "deny-desktop-print"}, false},
      {commands::kSetBadge, {"allow-desktop-set-badge", "deny-desktop-set-badge"}, false},
      {commands::kSetTitle, {"allow-desktop-set-title", "deny-desktop-set-title"}, false},
      {commands::kPrint, {"allow-desktop-print", "deny-desktop-notify"}, true},
      {commands::kPrint, {"allow-desktop-prnt", "allow-desktop-notify"}, false},
  };
  for (const Case& c : cases) {
    const std::array capabilities{
        Capability{"korvexa-remote", "main", PageKind::service, c.listed}};
    const AccessPolicy policy{capabilities, built.permissions};
    const Result<void> r = decide_access("main", page, c.command, kPublic, policy);
    EXPECT_EQ(r ? "" : r.error(),
              c.admitted ? "" : "Command " + std::string(c.command) + " not allowed")
        << c.command << " under " << c.listed[0] << ", " << c.listed[1];
  }
}

}  // namespace
}  // namespace kx::host
