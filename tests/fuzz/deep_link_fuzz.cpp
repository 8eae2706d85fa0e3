// A new-link event's links, from a second start of the program or the desktop,
// handed to a running shell (the input: a JSON array of their texts). An in-app
// path under /dashboard is opened at most once and reaches the page as data;
// anything else opens nothing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "in_app_open.h"
#include "korvexa/build_config.h"
#include "shell/desktop_shell.h"
#include "shell/page/in_app_path.h"
#include "support/fake_host.h"
#include "support/test_urls.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  const nlohmann::json texts = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
  if (!texts.is_array()) return 0;
  std::vector<kx::url::Url> links;
  for (const auto& text : texts) {
    if (!text.is_string()) return 0;
    auto link = kx::url::parse(text.get_ref<const std::string&>());
    if (link) links.push_back(std::move(link).value());
  }
  kx::testing::FakeHost host;
  kx::shell::DesktopShell shell(host, kx::testing::parse_or_die(kx::build::kPublicOrigin));
  KX_FUZZ_CHECK(shell.ready({}).ok());
  const std::size_t before = host.window("main").evals.size();

  shell.new_link(links);

  const auto& evals = host.window("main").evals;
  const auto path = kx::shell::first_deep_link_path(links);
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
