#include "shell/reload_command.h"

#include "host/builtin_page_address.h"
#include "shell/load_failure_page.h"
#include "shell/main_window.h"
#include "shell/origin_text.h"
#include "shell/page/in_app_path.h"
#include "shell/page/page_commands.h"

namespace kx::shell {
namespace {

constexpr std::string_view kReloadFallback = "location.reload();";

void take(host::Host& host, const AppState& state, const ReloadStep& step) {
  switch (step.kind) {
    case ReloadStep::Kind::Nothing:
      break;
    case ReloadStep::Kind::PageCommand:
      dispatch_page_command(host, state, "reload", kReloadFallback);
      break;
    case ReloadStep::Kind::Navigate:
      host.navigate(kMainWindowLabel, step.url);
      break;
  }
}

}  // namespace

std::uint16_t probe_port(const url::Url& base) {
  if (base.port) return *base.port;
  if (auto d = url::default_port(base.scheme)) return *d;
  return 443;
}

bool server_reachable(host::Host& host, const url::Url& base, std::chrono::milliseconds timeout) {
  if (!base.host || base.host->empty()) return false;
  std::string server = *base.host;
  // The resolver takes an IPv6 literal without the URL's brackets.
  if (server.size() > 2 && server.front() == '[' && server.back() == ']') {
    server = server.substr(1, server.size() - 2);
  }
  return host.reachable(server, probe_port(base), timeout);
}

std::string offline_return_path(const std::optional<std::string>& current_url,
                                const url::Url& base) {
  if (!current_url) return std::string(kDashboardPath);
  const auto current = url::parse(*current_url);
  if (!current || !url::origin_of(*current).same_origin(url::origin_of(base))) {
    return std::string(kDashboardPath);
  }
  std::string path = current->pathname();
  if (current->query) path += "?" + *current->query;
  return path;
}

std::string offline_address(const std::string& return_path) {
  return host::start_page_address(url::form_urlencode({{"offline", "1"}, {"to", return_path}}));
}

ReloadStep reload_step(bool reachable, const std::optional<host::CurrentUrl>& current,
                       const url::Url& base) {
  using Kind = ReloadStep::Kind;
  if (!current) return {.kind = Kind::Nothing, .url = {}};
  // A card that stands in for a page that failed to load: the reload is for
  // that page. A card with no place (a form that was not sent) stays.
  if (const auto card = card_on_screen(current->url)) {
    if (!card->place) {
      return reachable ? ReloadStep{.kind = Kind::PageCommand, .url = {}}
                       : ReloadStep{.kind = Kind::Nothing, .url = {}};
    }
    return {.kind = Kind::Navigate,
            .url = reachable ? origin_text(base) + *card->place : offline_address(*card->place)};
  }
  if (!reachable) {
    return {.kind = Kind::Navigate,
            .url = offline_address(offline_return_path(current->url, base))};
  }
  // The web view's error page stands in for the page that failed: reloading
  // it, or handing it a command, would not ask the server again.
  if (current->load_failed) return {.kind = Kind::Navigate, .url = current->url};
  return {.kind = Kind::PageCommand, .url = {}};
}

void run_reload_command(host::Host& host, const AppState& state) {
  // Off the main thread, for a probe may take seconds per address; the pool
  // never makes a reload wait for another, so two in a row may both act.
  host.spawn([&host, &state] {
    const bool reachable = server_reachable(host, state.base_url);
    // The current address is read on the main thread, and the step is taken
    // from there too: nothing waits for the answer.
    host.current_url(kMainWindowLabel,
                     [&host, &state, reachable](const std::optional<host::CurrentUrl>& current) {
                       take(host, state, reload_step(reachable, current, state.base_url));
                     });
  });
}

}  // namespace kx::shell
