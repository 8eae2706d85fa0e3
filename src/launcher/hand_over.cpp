#include "launcher/hand_over.h"

#include <gio/gio.h>

#include <optional>
#include <utility>
#include <vector>

#include "common/gobject_ptr.h"
#include "common/hand_over_watchdog.h"
#include "common/single_instance.h"

namespace kx::launcher {
namespace {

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

void kx_launcher_app_add_platform_data(GApplication* app, GVariantBuilder* builder) {
  G_APPLICATION_CLASS(kx_launcher_app_parent_class)->add_platform_data(app, builder);
  // The running shell's GTK 3 takes the token only as the startup id, on X11
  // and Wayland alike; newer toolkits read the activation token's key.
  const char* startup_id = g_getenv("DESKTOP_STARTUP_ID");
  const char* wayland_token = g_getenv("XDG_ACTIVATION_TOKEN");
  const std::pair<const char*, std::optional<std::string>> keys[] = {
      {"desktop-startup-id", activation_token(startup_id, wayland_token)},
      {"activation-token", activation_token(wayland_token, startup_id)}};
  for (const auto& [key, token] : keys)
    if (token) g_variant_builder_add(builder, "{sv}", key, g_variant_new_string(token->c_str()));
}

void kx_launcher_app_class_init(KxLauncherAppClass* klass) {
  G_APPLICATION_CLASS(klass)->add_platform_data = kx_launcher_app_add_platform_data;
}

void kx_launcher_app_init(KxLauncherApp*) {}

}  // namespace

std::optional<int> hand_over_to_running_shell(const HandOver& request, int argc, char** argv) {
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus || !shell_owns_name(bus.get(), request.app_id)) return std::nullopt;

  HandOverWatchdog watchdog(request.no_answer_message);
  GObjectPtr<GApplication> app(G_APPLICATION(g_object_new(
      kx_launcher_app_get_type(), "application-id", request.app_id.c_str(), "flags",
      GApplicationFlags(G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_IS_LAUNCHER), nullptr)));
  GError* raw = nullptr;
  if (!g_application_register(app.get(), nullptr, &raw)) {
    // The shell ended between the question and the registration.
    GErrorPtr error(raw);
    return std::nullopt;
  }
  std::vector<char*> run_argv = application_argv(argc, argv);
  return g_application_run(app.get(), int(run_argv.size()) - 1, run_argv.data());
}

}  // namespace kx::launcher
