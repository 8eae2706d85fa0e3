#include "host/gtk/reachability.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace kx::host::gtk {
namespace {

constexpr auto kTimeout = std::chrono::seconds(4);

// A listening loopback socket; its port, or a port nobody listens on once closed.
sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

struct Listener {
  int fd = -1;
  std::uint16_t port = 0;
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      throw std::runtime_error("no loopback listener");
    }
    port = ntohs(a.sin_port);
  }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  ~Listener() { close(); }
};

TEST(Reachability, AListeningServerIsReachableARefusingOneAndAnUnknownNameAreNot) {
  Listener l;
  EXPECT_TRUE(server_reachable("127.0.0.1", l.port, kTimeout));
  EXPECT_TRUE(server_reachable("localhost", l.port, kTimeout));
  // Nothing is sent: the connection is closed before anything could be read.
  l.close();
  EXPECT_FALSE(server_reachable("127.0.0.1", l.port, kTimeout));
  EXPECT_FALSE(server_reachable("name.invalid", 443, kTimeout));
  EXPECT_FALSE(server_reachable("", 443, kTimeout));
}

// A loopback listener whose queue of unaccepted connections is full: the
// kernel drops further connection requests without an answer, as a host
// behind a packet-dropping firewall does.
struct SilentListener : Listener {
  int filler = -1;
  SilentListener() {
    ::close(fd);
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    sockaddr_in bound{};
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), len) != 0 || ::listen(fd, 0) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len) != 0) {
      throw std::runtime_error("no loopback listener");
    }
    port = ntohs(bound.sin_port);
    filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(filler, reinterpret_cast<const sockaddr*>(&bound), len) != 0) {
      throw std::runtime_error("cannot fill the listener's queue");
    }
  }
  ~SilentListener() { ::close(filler); }
};

ProbeAddress probe_address(std::uint16_t port) {
  ProbeAddress p{.family = AF_INET,
                 .socktype = SOCK_STREAM,
                 .protocol = 0,
                 .address = {},
                 .length = sizeof(sockaddr_in)};
  const sockaddr_in a = loopback(port);
  std::memcpy(&p.address, &a, sizeof a);
  return p;
}

TEST(Reachability, AnAddressThatNeverAnswersCostsItsTimeOutThenTheNextIsTried) {
  SilentListener silent;
  Listener answering;
  const auto timeout = std::chrono::milliseconds(300);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(
      connects_to_any({probe_address(silent.port), probe_address(answering.port)}, timeout));
  EXPECT_GE(std::chrono::steady_clock::now() - start, timeout);
  // Every address silent or refusing: unreachable, after the silent one's time-out.
  answering.close();
  EXPECT_FALSE(
      connects_to_any({probe_address(silent.port), probe_address(answering.port)}, timeout));
  EXPECT_FALSE(connects_to_any({}, timeout));
}

}  // namespace
}  // namespace kx::host::gtk
