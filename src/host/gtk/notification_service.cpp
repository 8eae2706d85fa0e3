#include "host/gtk/notification_service.h"

#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "host/gtk/gobject_ptr.h"
#include "korvexa/build_config.h"

namespace kx::host::gtk {
namespace {

constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kObjectPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// Long enough for a busy desktop, short enough that a stuck server never holds
// up the caller for long.
constexpr int kCallTimeoutMs = 5000;
// Servers that never report closed notifications must not make the map grow
// without bound; the oldest entries go first.
constexpr std::size_t kMaxTracked = 512;
// The action key servers report for a click on the notification body.
constexpr const char* kDefaultAction = "default";
constexpr const char* kTapAction = "tap";

}  // namespace

struct NotificationService::Shared {
  Identity identity;
  GObjectPtr<GDBusConnection> bus;
  guint action_subscription = 0;
  guint closed_subscription = 0;

  std::mutex mutex;                           // guards the two members below
  std::map<guint32, std::int32_t> shell_ids;  // server id -> shell id
  std::function<void(const host::NotificationAction&)> on_action;

  std::optional<std::int32_t> shell_id(guint32 server_id, bool forget) {
    std::lock_guard lock(mutex);
    const auto it = shell_ids.find(server_id);
    if (it == shell_ids.end()) return std::nullopt;
    const std::int32_t id = it->second;
    if (forget) shell_ids.erase(it);
    return id;
  }

  static void on_signal(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                        const gchar* signal, GVariant* params, gpointer data);
};

void NotificationService::Shared::on_signal(GDBusConnection*, const gchar*, const gchar*,
                                            const gchar*, const gchar* signal, GVariant* params,
                                            gpointer data) {
  Shared* self = static_cast<std::shared_ptr<Shared>*>(data)->get();
  if (g_strcmp0(signal, "NotificationClosed") == 0) {
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)"))) return;
    guint32 id = 0, reason = 0;
    g_variant_get(params, "(uu)", &id, &reason);
    (void)self->shell_id(id, /*forget=*/true);
    return;
  }
  if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) return;
  guint32 id = 0;
  const gchar* key = nullptr;
  g_variant_get(params, "(u&s)", &id, &key);
  // Servers may broadcast actions of every program's notifications: only ours count.
  const std::optional<std::int32_t> shell_id = self->shell_id(id, /*forget=*/false);
  if (!shell_id) return;
  host::NotificationAction action;
  action.action_id = g_strcmp0(key, kDefaultAction) == 0 ? kTapAction : key;
  action.notification_id = shell_id;
  std::function<void(const host::NotificationAction&)> fn;
  {
    std::lock_guard lock(self->mutex);
    fn = self->on_action;
  }
  if (fn) fn(action);
}

NotificationService::Identity NotificationService::default_identity() {
  return {.app_name = std::string(build::kProductName),
          .app_icon = std::string(build::kAppId),
          .desktop_entry = std::string(build::kAppId),
          .open_label = {}};
}

NotificationService::NotificationService(Identity identity) : shared_(std::make_shared<Shared>()) {
  shared_->identity = std::move(identity);
  GError* error = nullptr;
  shared_->bus.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  g_clear_error(&error);
  if (!shared_->bus) return;
  // The sender filter lets the bus deliver only what the server that owns the
  // well-known name sends; signals from other peers never arrive here.
  // The subscriptions hold a reference to the shared state, so a signal already
  // queued when the service goes away still finds it alive.
  for (const char* signal : {"ActionInvoked", "NotificationClosed"}) {
    const guint sub = g_dbus_connection_signal_subscribe(
        shared_->bus.get(), kBusName, kInterface, signal, kObjectPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &Shared::on_signal, new std::shared_ptr<Shared>(shared_),
        [](gpointer p) { delete static_cast<std::shared_ptr<Shared>*>(p); });
    (g_strcmp0(signal, "ActionInvoked") == 0 ? shared_->action_subscription
                                             : shared_->closed_subscription) = sub;
  }
}

NotificationService::~NotificationService() {
  if (!shared_->bus) return;
  g_dbus_connection_signal_unsubscribe(shared_->bus.get(), shared_->action_subscription);
  g_dbus_connection_signal_unsubscribe(shared_->bus.get(), shared_->closed_subscription);
}

Result<void> NotificationService::notify(const host::Notification& n) {
  if (!shared_->bus) return fail("no session bus for notifications");
  const Identity& who = shared_->identity;

  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", kDefaultAction);
  g_variant_builder_add(&actions, "s", who.open_label.c_str());

  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (!who.desktop_entry.empty()) {
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(who.desktop_entry.c_str()));
  }

  // Texts reach the server as D-Bus strings, which must be valid UTF-8.
  auto valid = [](const std::string& s) {
    return GCharPtr(g_utf8_make_valid(s.c_str(), static_cast<gssize>(s.size())));
  };
  const GCharPtr title = valid(n.title);
  const GCharPtr body = valid(n.body.value_or(""));
  const GCharPtr app_name = valid(who.app_name);
  const GCharPtr app_icon = valid(who.app_icon);

  GVariant* params = g_variant_new("(susssasa{sv}i)", app_name.get(), guint32{0}, app_icon.get(),
                                   title.get(), body.get(), &actions, &hints, gint32{-1});
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      shared_->bus.get(), kBusName, kObjectPath, kInterface, "Notify", params,
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
  if (!reply) {
    std::string message = error ? error->message : "the notification server did not answer";
    g_clear_error(&error);
    return fail(std::move(message));
  }
  guint32 server_id = 0;
  g_variant_get(reply, "(u)", &server_id);
  g_variant_unref(reply);

  std::lock_guard lock(shared_->mutex);
  if (shared_->shell_ids.size() >= kMaxTracked)
    shared_->shell_ids.erase(shared_->shell_ids.begin());
  shared_->shell_ids.insert_or_assign(server_id, n.id);
  return {};
}

void NotificationService::on_action(std::function<void(const host::NotificationAction&)> fn) {
  std::lock_guard lock(shared_->mutex);
  shared_->on_action = std::move(fn);
}

}  // namespace kx::host::gtk
