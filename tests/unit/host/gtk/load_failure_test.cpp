#include "host/gtk/load_failure.h"

#include <gtest/gtest.h>

#include <optional>

#include "common/gobject_ptr.h"

namespace kx::host::gtk {
namespace {

using Kind = LoadFailure::Kind;

TEST(LoadFailureKind, ByTheErrorsDomainAndCode) {
  struct Case {
    const char* why;
    GQuark domain;
    int code;
    std::optional<Kind> kind;
  };
  const Case cases[] = {
      // The server was not reached: the same request may succeed later.
      {"refused (the server is down)", G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, Kind::Connection},
      {"timed out", G_IO_ERROR, G_IO_ERROR_TIMED_OUT, Kind::Connection},
      {"no such name", G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, Kind::Connection},
      {"the name server did not answer", G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE,
       Kind::Connection},
      {"no network", G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, Kind::Connection},
      {"no route to the host", G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, Kind::Connection},
      {"the server went away before it answered", G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED,
       Kind::Connection},
      {"WebKit's own transport error", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT,
       Kind::Connection},
      // Certificates: a card of their own, never a retry.
      {"an untrusted certificate", G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, Kind::Certificate},
      {"a failed handshake", G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, Kind::Certificate},
      // Anything else WebKit would explain in English.
      {"a restricted port", WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT,
       Kind::Other},
      {"content the view cannot show", WEBKIT_POLICY_ERROR,
       WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE, Kind::Other},
      {"a generic network failure", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, Kind::Other},
      {"an unknown I/O error", G_IO_ERROR, G_IO_ERROR_FAILED, Kind::Other},
      // Nothing to show: the page stays, or another load takes over.
      {"cancelled by a new load", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED,
       std::nullopt},
      {"cancelled below WebKit", G_IO_ERROR, G_IO_ERROR_CANCELLED, std::nullopt},
      {"a response the shell refused or made a download", WEBKIT_POLICY_ERROR,
       WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, std::nullopt},
      {"stopped by the top-frame filter", WEBKIT_POLICY_ERROR, 104, std::nullopt},
      {"media WebKit loads itself", WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD,
       std::nullopt},
      {"a download", WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION, std::nullopt},
  };
  for (const auto& c : cases) {
    const GErrorPtr error(g_error_new_literal(c.domain, c.code, "x"));
    EXPECT_EQ(load_failure_kind(error.get()), c.kind) << c.why;
  }
  EXPECT_EQ(load_failure_kind(nullptr), std::nullopt);
}

}  // namespace
}  // namespace kx::host::gtk
