/*
 * Tells whether a TCP connection to the server can be opened. server_reachable resolves the name
 * into ProbeAddress entries, and connects_to_any tries them in turn, each with a non-blocking
 * connect bounded by the time-out. The socket closes when its UniqueFd leaves scope, so nothing is
 * sent.
 */
#include "host/gtk/reachability.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "common/unique_fd.h"

namespace kx::host::gtk {
namespace {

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
  // Loops only when a signal interrupts poll. The time left is measured again on each round, so
  // interruptions never stretch the total wait past the deadline.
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
    // A ready socket only means the connect attempt has ended. SO_ERROR holds the outcome, and 0
    // means connected.
    if (::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &error, &len) != 0) return false;
    return error == 0;
  }
}

}  // namespace

bool connects_to_any(const std::vector<ProbeAddress>& addresses,
                     std::chrono::milliseconds timeout) {
  for (const auto& a : addresses) {
    // Each address may cost the full time-out, so three silent addresses can block for three times
    // it.
    if (connects(a, timeout)) return true;
  }
  return false;
}

bool server_reachable(const std::string& server, std::uint16_t port,
                      std::chrono::milliseconds timeout) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(server.c_str(), service.c_str(), &hints, &found) != 0) return false;
  const AddrInfoPtr list(found);
  std::vector<ProbeAddress> addresses;
  for (const addrinfo* a = list.get(); a; a = a->ai_next) {
    // An address longer than sockaddr_storage is skipped rather than copied past its end.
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

}  // namespace kx::host::gtk
