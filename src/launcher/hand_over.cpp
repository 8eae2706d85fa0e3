#include "launcher/hand_over.h"

#include <gio/gio.h>

#include <memory>
#include <vector>

#include "common/hand_over_watchdog.h"

namespace kx::launcher {
namespace {

// Every start puts this before its own arguments, so that neither GLib here
// nor the running shell takes any of them for an option.
constexpr const char* kEndOfOptions = "--";

struct UnrefObject {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct UnrefVariant {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
struct FreeError {
  void operator()(GError* error) const { g_error_free(error); }
};

// Only a hint: a shell that ends meanwhile makes this start the shell after
// all, and one that starts meanwhile is found by the module's own
// registration.
bool name_has_owner(GDBusConnection* bus, const std::string& app_id) {
  std::unique_ptr<GVariant, UnrefVariant> reply(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", app_id.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000,
      nullptr, nullptr));
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply.get(), "(b)", &owned);
  return owned;
}

// A GApplication that also hands over the desktop's activation token, so the
// running shell's window may take the focus (a plain GApplication sends only
// the working directory).
struct KxLauncherApp {
  GApplication parent;
};
struct KxLauncherAppClass {
  GApplicationClass parent_class;
};

G_DEFINE_TYPE(KxLauncherApp, kx_launcher_app, G_TYPE_APPLICATION)

void add_token(GVariantBuilder* builder, const char* key, const char* variable) {
  const char* value = g_getenv(variable);
  if (value && *value && g_utf8_validate(value, -1, nullptr))
    g_variant_builder_add(builder, "{sv}", key, g_variant_new_string(value));
}

void kx_launcher_app_add_platform_data(GApplication* app, GVariantBuilder* builder) {
  G_APPLICATION_CLASS(kx_launcher_app_parent_class)->add_platform_data(app, builder);
  // The keys the receiving toolkit reads: X11's startup id and the Wayland
  // activation token.
  add_token(builder, "desktop-startup-id", "DESKTOP_STARTUP_ID");
  add_token(builder, "activation-token", "XDG_ACTIVATION_TOKEN");
}

void kx_launcher_app_class_init(KxLauncherAppClass* klass) {
  G_APPLICATION_CLASS(klass)->add_platform_data = kx_launcher_app_add_platform_data;
}

void kx_launcher_app_init(KxLauncherApp*) {}

}  // namespace

std::optional<int> hand_over_to_running_shell(const HandOver& request, int argc, char** argv) {
  std::unique_ptr<GDBusConnection, UnrefObject> bus(
      g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus || !name_has_owner(bus.get(), request.app_id)) return std::nullopt;

  HandOverWatchdog watchdog(request.no_answer_message);
  std::unique_ptr<GApplication, UnrefObject> app(G_APPLICATION(g_object_new(
      kx_launcher_app_get_type(), "application-id", request.app_id.c_str(), "flags",
      GApplicationFlags(G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_IS_LAUNCHER), nullptr)));
  GError* raw = nullptr;
  if (!g_application_register(app.get(), nullptr, &raw)) {
    // The shell ended between the question and the registration.
    std::unique_ptr<GError, FreeError> error(raw);
    return std::nullopt;
  }
  std::vector<char*> run_argv;
  run_argv.push_back(argc > 0 ? argv[0] : const_cast<char*>("korvexa"));
  run_argv.push_back(const_cast<char*>(kEndOfOptions));
  for (int i = 1; i < argc; ++i) run_argv.push_back(argv[i]);
  run_argv.push_back(nullptr);
  return g_application_run(app.get(), int(run_argv.size()) - 1, run_argv.data());
}

}  // namespace kx::launcher
