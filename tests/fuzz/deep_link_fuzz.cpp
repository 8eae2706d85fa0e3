// A new-link event's payload, from a second start of the program or the
// desktop, handed to a running shell. An in-app path under /dashboard is
// opened at most once and reaches the page as data; anything else opens nothing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "in_app_open.h"
#include "korvexa/build_config.h"
#include "shell/page/deep_link_payload.h"
#include "shell/desktop_shell.h"
#include "support/fake_host.h"
#include "support/test_urls.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  kx::testing::FakeHost host;
  kx::DesktopShell shell(host, kx::testing::parse_or_die(kx::build::kPublicOrigin));
  KX_FUZZ_CHECK(shell.ready({}).ok());
  const std::size_t before = host.window("main").evals.size();

  shell.new_link(payload);

  const auto& evals = host.window("main").evals;
  const auto path = kx::deep_link_payload_path(payload);
  if (!path) {
    KX_FUZZ_CHECK(evals.size() == before);
    return 0;
  }
  KX_FUZZ_CHECK(*path == "/dashboard" || path->starts_with("/dashboard/") ||
                path->starts_with("/dashboard?"));
  KX_FUZZ_CHECK(evals.size() == before + 1);
  kx::fuzz::check_in_app_open(evals.back(), *path, std::string(kx::build::kPublicOrigin));
  return 0;
}
