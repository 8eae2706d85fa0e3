#include "host/gtk/single_instance.h"

#include <cstdio>
#include <cstdlib>

#include "common/hand_over_watchdog.h"
#include "common/single_instance.h"

namespace kx::host::gtk {

bool application_is_running(const std::string& app_id) {
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  return bus && shell_owns_name(bus.get(), app_id);
}

Result<GObjectPtr<GDBusConnection>> register_single_instance(GApplication* app,
                                                             std::vector<char*>& run_argv,
                                                             const std::string& no_answer_message) {
  // Registering asks a running shell for its actions, and handing over waits
  // for its answer.
  HandOverWatchdog watchdog(no_answer_message);
  GError* raw = nullptr;
  if (!g_application_register(app, nullptr, &raw)) {
    GErrorPtr error(raw);
    return fail(std::string("cannot register the application: ") + error->message);
  }
  if (g_application_get_is_remote(app)) {
    // Hands the arguments, the working directory and the desktop's activation
    // token to the running shell, which answers once it has taken them.
    g_application_run(app, int(run_argv.size()) - 1, run_argv.data());
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
  }
  // Kept for a restart, when the application has given up its own hold on it.
  GObjectPtr<GDBusConnection> bus;
  if (GDBusConnection* connection = g_application_get_dbus_connection(app))
    bus.reset(G_DBUS_CONNECTION(g_object_ref(connection)));
  return bus;
}

HandedOver handed_over(GApplicationCommandLine* command_line) {
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
  HandedOver out{.args = handed_over_args(argc, argv), .cwd = {}};
  g_strfreev(argv);
  if (const gchar* cwd = g_application_command_line_get_cwd(command_line)) out.cwd = cwd;
  return out;
}

void release_application_name(GDBusConnection* bus, const std::string& app_id) {
  GVariantPtr reply(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
      g_variant_new("(s)", app_id.c_str()), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000,
      nullptr, nullptr));
}

}  // namespace kx::host::gtk
