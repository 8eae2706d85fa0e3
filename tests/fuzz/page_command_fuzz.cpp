// A page's call of a host command, from the text the invoke relay posts to
// the host ({"command", "args", "url"}) to what the desktop shows. Every call
// is answered exactly once; titles and notifications carry only tidy, bounded
// UTF-8; a tap on a notification opens only an accepted in-app path, as data.
//
// A page the access policy admits may send any arguments, so the call is run
// whatever the decision for its URL.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/utf8.h"
#include "fuzz_check.h"
#include "host/rules/command_access.h"
#include "host/rules/invoke_message.h"
#include "in_app_open.h"
#include "korvexa/build_config.h"
#include "shell/desktop_shell.h"
#include "shell/page/unicode_text.h"
#include "support/fake_host.h"
#include "support/test_urls.h"

namespace {

// Well-formed, no control character other than the line feed, at most `limit`
// characters.
bool is_tidy(std::string_view text, std::size_t limit) {
  const auto chars = kx::unicode::decode_utf8(text);
  if (!chars || chars->size() > limit) return false;
  for (char32_t c : *chars) {
    if (c != U'\n' && kx::unicode::is_control(c)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto message = kx::host::parse_invoke_message(text);
  if (!message) return 0;

  static const kx::url::Url origin = kx::testing::parse_or_die(kx::build::kPublicOrigin);
  static_cast<void>(
      kx::host::decide_access("main", message->document_url, message->command, origin));

  kx::testing::FakeHost host;
  kx::shell::DesktopShell shell(host, origin);
  KX_FUZZ_CHECK(shell.ready({}).ok());
  int replies = 0;
  shell.command({.window = "main",
                 .document_url = message->document_url,
                 .name = message->command,
                 .args_json = message->args_json},
                [&](kx::Result<std::string> answer) {
                  ++replies;
                  KX_FUZZ_CHECK(kx::unicode::is_valid_utf8(answer ? *answer : answer.error()));
                });
  host.run_dispatched();
  KX_FUZZ_CHECK(replies == 1);

  // " – Korvexa" after the page's title adds ten characters.
  KX_FUZZ_CHECK(is_tidy(host.window("main").title, 120 + 10));
  for (const auto& n : host.notifications()) {
    KX_FUZZ_CHECK(is_tidy(n.title, 120));
    KX_FUZZ_CHECK(!n.body || (!n.body->empty() && is_tidy(*n.body, 300)));
    const std::size_t before = host.window("main").evals.size();
    shell.notification_action({.action_id = "tap", .notification_id = n.id});
    const auto& evals = host.window("main").evals;
    if (evals.size() == before) continue;
    KX_FUZZ_CHECK(evals.size() == before + 1);
    const auto args = kx::fuzz::script_arguments(evals.back());
    KX_FUZZ_CHECK(args && args->size() == 3 && (*args)[0].is_string());
    kx::fuzz::check_in_app_open(evals.back(), (*args)[0].get<std::string>(),
                                std::string(kx::build::kPublicOrigin));
  }
  return 0;
}
