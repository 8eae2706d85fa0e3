#pragma once

// The reload command. The web application lives on a remote server, so a
// reload first asks whether that server can be reached at all: a page reloaded
// into a dead connection would only show the web view's own error page. When
// it cannot be reached the built-in offline page takes over, carrying the
// user's place along, and returns there by itself once the server answers.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "host/host.h"
#include "shell/app_state.h"
#include "url/url.h"

namespace kx::shell {

inline constexpr auto kProbeConnectTimeout = std::chrono::seconds(4);

// The port the probe connects to: the base URL's own, else its scheme's
// default, else 443.
std::uint16_t probe_port(const url::Url& base);

// Whether a TCP connection to the base URL's host can be opened, as the host
// probes it (Host::reachable): false at once for a URL without a host. Blocks
// the calling thread, a worker's.
bool server_reachable(host::Host& host, const url::Url& base,
                      std::chrono::milliseconds timeout = kProbeConnectTimeout);

// Where the offline page should return to: the current page's path and query
// when it is on the base URL's origin, else "/dashboard".
std::string offline_return_path(const std::optional<std::string>& current_url,
                                const url::Url& base);

// The built-in offline page that returns to `return_path` once the server answers.
std::string offline_address(const std::string& return_path);

// What a reload does once the probe has answered and the main window's
// current URL is known (none: there is no main window, or it has no URL yet).
struct ReloadStep {
  enum class Kind {
    Nothing,
    PageCommand,  // the page command "reload", with its fallback "location.reload();"
    Navigate,     // the main window goes to `url`
  };
  Kind kind = Kind::Nothing;
  std::string url;
  bool operator==(const ReloadStep&) const = default;
};
ReloadStep reload_step(bool reachable, const std::optional<host::CurrentUrl>& current,
                       const url::Url& base);

// Runs the probe on the host's worker pool and returns at once. Reachable: the
// page gets "reload" (or reloads itself without the bridge flag), and an
// address that failed to load is loaded again; otherwise the main window is
// sent to the offline page.
void run_reload_command(host::Host& host, const AppState& state);

}  // namespace kx::shell
