#include "host/gtk/load_failure.h"

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <optional>

#include "common/gobject_ptr.h"

namespace kx::host::gtk {
namespace {

using Kind = LoadFailure::Kind;

// WebKit's error domains, by the names WebKit gives their quarks (its header
// is not the tests' to include).
const GQuark kNetwork = g_quark_from_static_string("WebKitNetworkError");
const GQuark kPolicy = g_quark_from_static_string("WebKitPolicyError");
const GQuark kPlugin = g_quark_from_static_string("WebKitPluginError");
const GQuark kDownload = g_quark_from_static_string("WebKitDownloadError");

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
      {"WebKit's own transport error", kNetwork, 300 /* transport */, Kind::Connection},
      // Certificates: a card of their own, never a retry.
      {"an untrusted certificate", G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, Kind::Certificate},
      {"a failed handshake", G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, Kind::Certificate},
      // Anything else WebKit would explain in English.
      {"a restricted port", kPolicy, 103 /* restricted port */, Kind::Other},
      {"content the view cannot show", kPolicy, 100 /* cannot show MIME type */, Kind::Other},
      {"a generic network failure", kNetwork, 399 /* failed */, Kind::Other},
      {"an unknown I/O error", G_IO_ERROR, G_IO_ERROR_FAILED, Kind::Other},
      // Nothing to show: the page stays, or another load takes over.
      {"cancelled by a new load", kNetwork, 302 /* cancelled */, std::nullopt},
      {"cancelled below WebKit", G_IO_ERROR, G_IO_ERROR_CANCELLED, std::nullopt},
      {"a response the shell refused or made a download", kPolicy, 102 /* interrupted by policy */,
       std::nullopt},
      {"stopped by the top-frame filter", kPolicy, 104, std::nullopt},
      {"media WebKit loads itself", kPlugin, 204 /* will handle load */, std::nullopt},
      {"a download", kDownload, 401 /* destination */, std::nullopt},
  };
  for (const auto& c : cases) {
    const GErrorPtr error(g_error_new_literal(c.domain, c.code, "x"));
    EXPECT_EQ(load_failure_kind(error.get()), c.kind) << c.why;
  }
  EXPECT_EQ(load_failure_kind(nullptr), std::nullopt);
}

}  // namespace
}  // namespace kx::host::gtk
