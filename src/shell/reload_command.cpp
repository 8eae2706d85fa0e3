#include "shell/reload_command.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "common/unique_fd.h"
#include "host/builtin_page_address.h"
#include "shell/load_failure_page.h"
#include "shell/main_window.h"
#include "shell/origin_text.h"
#include "shell/page/in_app_path.h"
#include "shell/page/page_commands.h"

namespace kx::shell {
namespace {

constexpr std::string_view kReloadFallback = "location.reload();";

struct AddrInfoFree {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddrInfoPtr = std::unique_ptr<addrinfo, AddrInfoFree>;

// A non-blocking connect, so a peer that drops packets costs `timeout` and not
// the kernel's minutes of SYN retries.
bool connects(const ProbeAddress& a, std::chrono::milliseconds timeout) {
  UniqueFd s(::socket(a.family, a.socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.protocol));
  if (s.get() < 0) return false;
  if (::connect(s.get(), reinterpret_cast<const sockaddr*>(&a.address), a.length) == 0) {
    return true;
  }
  if (errno != EINPROGRESS) return false;

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Rounded up, so the wait is never shorter than the time-out.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{.fd = s.get(), .events = POLLOUT, .revents = 0};
    const int n = ::poll(&p, 1, int(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &error, &len) != 0) return false;
    return error == 0;
  }
}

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

bool connects_to_any(const std::vector<ProbeAddress>& addresses,
                     std::chrono::milliseconds timeout) {
  for (const auto& a : addresses) {
    if (connects(a, timeout)) return true;
  }
  return false;
}

std::uint16_t probe_port(const url::Url& base) {
  if (base.port) return *base.port;
  if (auto d = url::default_port(base.scheme)) return *d;
  return 443;
}

bool server_reachable(const url::Url& base, std::chrono::milliseconds timeout) {
  if (!base.host || base.host->empty()) return false;
  std::string host = *base.host;
  // The resolver takes an IPv6 literal without the URL's brackets.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(probe_port(base));
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return false;
  const AddrInfoPtr list(found);
  std::vector<ProbeAddress> addresses;
  for (const addrinfo* a = list.get(); a; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    ProbeAddress p{.family = a->ai_family,
                   .socktype = a->ai_socktype,
                   .protocol = a->ai_protocol,
                   .address = {},
                   .length = a->ai_addrlen};
    std::memcpy(&p.address, a->ai_addr, a->ai_addrlen);
    addresses.push_back(p);
  }
  return connects_to_any(addresses, timeout);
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
    const bool reachable = server_reachable(state.base_url);
    // The current address is read on the main thread, and the step is taken
    // from there too: nothing waits for the answer.
    host.current_url(kMainWindowLabel,
                     [&host, &state, reachable](const std::optional<host::CurrentUrl>& current) {
                       take(host, state, reload_step(reachable, current, state.base_url));
                     });
  });
}

}  // namespace kx::shell
