#include "host/gtk/notification_service.h"

#include <gio/gio.h>

#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/gobject_ptr.h"
#include "host/rules/notification_markup.h"

namespace kx::host::gtk {
namespace {

constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kObjectPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// Servers that never report closed notifications must not make the map grow
// without bound; the oldest entries go first.
constexpr std::size_t kMaxTracked = 512;
// The action key servers report for a click on the notification body.
constexpr const char* kDefaultAction = "default";

// Runs fn on ctx from the next iteration of its loop, never inside the caller.
template <class Fn>
void post(GMainContext* ctx, Fn fn) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer p) {
        (*static_cast<Fn*>(p))();
        return G_SOURCE_REMOVE;
      },
      new Fn(std::move(fn)), [](gpointer p) { delete static_cast<Fn*>(p); });
  g_source_attach(source, ctx);
  g_source_unref(source);
}

// The notifications this shell showed, by the id the server gave them, with the
// shell's id and the unique bus name of the server that gave it. Server ids are
// only unique per server process, so an entry matches only signals of that one.
class ShownIds {
 public:
  void add(guint32 server_id, std::int32_t shell_id, std::string server) {
    forget(server_id);
    if (by_id_.size() >= kMaxTracked) {
      by_id_.erase(by_age_.front().server_id);
      by_age_.pop_front();
    }
    by_age_.push_back({server_id, shell_id, std::move(server)});
    by_id_.emplace(server_id, std::prev(by_age_.end()));
  }

  std::optional<std::int32_t> find(guint32 server_id, std::string_view server) const {
    const auto it = by_id_.find(server_id);
    if (it == by_id_.end() || it->second->server != server) return std::nullopt;
    return it->second->shell_id;
  }

  void forget(guint32 server_id) {
    const auto it = by_id_.find(server_id);
    if (it == by_id_.end()) return;
    by_age_.erase(it->second);
    by_id_.erase(it);
  }

  void clear() {
    by_id_.clear();
    by_age_.clear();
  }

 private:
  struct Entry {
    guint32 server_id;
    std::int32_t shell_id;
    std::string server;
  };
  std::list<Entry> by_age_;  // oldest first
  std::unordered_map<guint32, std::list<Entry>::iterator> by_id_;
};

// One notify() on its way: its texts (valid UTF-8), who waits for the answer,
// and the bus name it was last sent to.
struct Call {
  std::string title;
  std::string body;
  std::int32_t shell_id = 0;
  std::string default_label;  // empty: the identity's
  std::vector<host::NotificationButton> buttons;
  std::function<void(Result<void>)> done;
  std::string sent_to;
  bool resent = false;
};

GCharPtr valid_utf8(const std::string& s) {
  return GCharPtr(g_utf8_make_valid(s.c_str(), static_cast<gssize>(s.size())));
}

// The reply to a message and its error, if any: a failure to send, a time-out
// or an error the peer returned.
std::pair<GObjectPtr<GDBusMessage>, GErrorPtr> finish_reply(GObject* bus, GAsyncResult* result) {
  GError* raw = nullptr;
  GObjectPtr<GDBusMessage> reply(
      g_dbus_connection_send_message_with_reply_finish(G_DBUS_CONNECTION(bus), result, &raw));
  GErrorPtr error(std::exchange(raw, nullptr));
  if (reply && g_dbus_message_to_gerror(reply.get(), &raw)) error.reset(raw);
  return {std::move(reply), std::move(error)};
}

// The unique name a call went to has left the bus.
bool peer_gone(const GError* error) {
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
}

std::string error_text(GError* error) {
  if (!error) return "the notification server gave no answer";
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
    return "the notification server did not answer in time";
  g_dbus_error_strip_remote_error(error);
  return error->message;
}

}  // namespace

struct NotificationService::Shared {
  Identity identity;  // texts made valid UTF-8: D-Bus strings must be
  int timeout_ms = 0;
  GMainContextPtr context;  // where answers, actions and owner changes are handled

  std::mutex mutex;  // guards everything below
  enum class Bus { Connecting, Ready, Missing } bus_state = Bus::Connecting;
  GObjectPtr<GDBusConnection> bus;
  std::vector<std::unique_ptr<Call>> waiting_for_bus;
  bool closed = false;  // the service is gone: no more subscriptions
  guint action_subscription = 0;
  guint closed_subscription = 0;
  guint token_subscription = 0;
  guint owner_watch = 0;
  // The unique bus name of the server; empty while the name has no owner,
  // unset until the watch first reports.
  std::optional<std::string> owner;
  ShownIds shown;
  // The activation token a server sent for one of ours just before the
  // action it goes with.
  struct Token {
    guint32 server_id;
    std::string server;
    std::string token;
  };
  std::optional<Token> token;
  ActionHandler on_action;
  // How the server reads bodies, asked once per server: the unique name of the
  // server that answered GetCapabilities (empty while unknown), its answer,
  // and the calls that wait while the question is out.
  std::string format_of;
  BodyFormat body_format = BodyFormat::Unknown;
  bool asking = false;
  std::vector<std::unique_ptr<Call>> waiting_for_format;

  // On the context: sends the call, or answers it at once without a bus.
  static void start(const std::shared_ptr<Shared>& self, std::unique_ptr<Call> call);
  // Sends the call once the server's body format is known.
  static void deliver(const std::shared_ptr<Shared>& self, std::unique_ptr<Call> call);
  static void ask_format(const std::shared_ptr<Shared>& self);
  static void send(const std::shared_ptr<Shared>& self, std::unique_ptr<Call> call,
                   std::string destination, BodyFormat format);
  static void on_bus(GObject*, GAsyncResult* result, gpointer data);
  static void on_format(GObject* bus, GAsyncResult* result, gpointer data);
  static void on_reply(GObject* bus, GAsyncResult* result, gpointer data);
  static void on_signal(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                        const gchar* signal, GVariant* params, gpointer data);
  static void on_owner(GDBusConnection*, const gchar*, const gchar* owner, gpointer data);
  static void on_no_owner(GDBusConnection*, const gchar*, gpointer data);

  using Ref = std::shared_ptr<Shared>;
  // User data of GLib callbacks that keep the shared state alive.
  static Shared& of(gpointer data) { return **static_cast<Ref*>(data); }
  static void free_ref(gpointer data) { delete static_cast<Ref*>(data); }

  void owner_is(std::string name) {
    std::lock_guard lock(mutex);
    // Ids of a server that left mean nothing to the next one, which hands out
    // its own from the start again.
    if (owner != name) shown.clear();
    // Nor does what it could show: the next server is asked again.
    if (format_of != name) {
      format_of.clear();
      body_format = BodyFormat::Unknown;
    }
    owner = std::move(name);
  }

  // Sends `message` with the answer going to `on_answer` on our context.
  void send_message(GDBusMessage* message, GAsyncReadyCallback on_answer, gpointer data) {
    // Replies come to the thread-default context of the sender: make that ours,
    // whoever runs this context.
    g_main_context_push_thread_default(context.get());
    g_dbus_connection_send_message_with_reply(bus.get(), message, G_DBUS_SEND_MESSAGE_FLAGS_NONE,
                                              timeout_ms, nullptr, nullptr, on_answer, data);
    g_main_context_pop_thread_default(context.get());
  }
};

void NotificationService::Shared::start(const std::shared_ptr<Shared>& self,
                                        std::unique_ptr<Call> call) {
  std::unique_lock lock(self->mutex);
  switch (self->bus_state) {
    case Bus::Connecting:
      self->waiting_for_bus.push_back(std::move(call));
      return;
    case Bus::Missing:
      lock.unlock();
      call->done(fail("no session bus for notifications"));
      return;
    case Bus::Ready:
      lock.unlock();
      deliver(self, std::move(call));
      return;
  }
}

// Why a notification goes to the server's unique name: the body is escaped or
// not for the server that answered GetCapabilities, so it must reach that one
// and no other that took the well-known name since. If that server has left,
// the call is asked for again, once, of whoever owns the name now.
void NotificationService::Shared::deliver(const std::shared_ptr<Shared>& self,
                                          std::unique_ptr<Call> call) {
  std::unique_lock lock(self->mutex);
  if (!self->format_of.empty()) {
    std::string server = self->format_of;
    const BodyFormat format = self->body_format;
    lock.unlock();
    send(self, std::move(call), std::move(server), format);
    return;
  }
  self->waiting_for_format.push_back(std::move(call));
  if (std::exchange(self->asking, true)) return;
  lock.unlock();
  ask_format(self);
}

void NotificationService::Shared::ask_format(const std::shared_ptr<Shared>& self) {
  GObjectPtr<GDBusMessage> message(
      g_dbus_message_new_method_call(kBusName, kObjectPath, kInterface, "GetCapabilities"));
  self->send_message(message.get(), &Shared::on_format, new Ref(self));
}

void NotificationService::Shared::on_format(GObject* bus, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<Ref> owned(static_cast<Ref*>(data));
  const Ref& self = *owned;
  auto [reply, error] = finish_reply(bus, result);
  GVariant* body = reply && !error ? g_dbus_message_get_body(reply.get()) : nullptr;
  const char* sender = reply ? g_dbus_message_get_sender(reply.get()) : nullptr;
  const bool answered = body && sender && g_variant_is_of_type(body, G_VARIANT_TYPE("(as)"));
  BodyFormat format = BodyFormat::Unknown;
  if (answered) {
    std::vector<std::string> capabilities;
    GVariantIter* iter = nullptr;
    g_variant_get(body, "(as)", &iter);
    const gchar* capability = nullptr;
    while (g_variant_iter_next(iter, "&s", &capability)) capabilities.emplace_back(capability);
    g_variant_iter_free(iter);
    format = body_format_of(capabilities);
  }

  std::vector<std::unique_ptr<Call>> waiting;
  bool current = false;
  {
    std::lock_guard lock(self->mutex);
    self->asking = false;
    waiting.swap(self->waiting_for_format);
    // An answer from a server that has lost the name since is good for the
    // calls that waited for it, not for later ones.
    current = answered && (!self->owner || *self->owner == sender);
    if (current) {
      self->format_of = sender;
      self->body_format = format;
    }
  }
  if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
    // A server this slow would not answer the notification either.
    for (auto& call : waiting) call->done(fail(error_text(error.get())));
    return;
  }
  // A server that gave no usable answer still gets the notification, with the
  // body escaped (and a missing server's error is the notification's own).
  const std::string destination = current ? std::string(sender) : std::string(kBusName);
  if (!current) format = BodyFormat::Unknown;
  for (auto& call : waiting) send(self, std::move(call), destination, format);
}

void NotificationService::Shared::send(const std::shared_ptr<Shared>& self,
                                       std::unique_ptr<Call> call, std::string destination,
                                       BodyFormat format) {
  const Identity& who = self->identity;
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", kDefaultAction);
  g_variant_builder_add(
      &actions, "s",
      call->default_label.empty() ? who.open_label.c_str() : call->default_label.c_str());
  for (const host::NotificationButton& button : call->buttons) {
    // The body click has its own key; a button must not stand in for it.
    if (button.key == kDefaultAction || button.key == kTapAction) continue;
    g_variant_builder_add(&actions, "s", button.key.c_str());
    g_variant_builder_add(&actions, "s", button.label.c_str());
  }

  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (!who.desktop_entry.empty()) {
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(who.desktop_entry.c_str()));
  }
  // The summary is plain text for every server; only the body may be read as markup.
  const std::string body = body_for_server(call->body, format);
  GVariant* params =
      g_variant_new("(susssasa{sv}i)", who.app_name.c_str(), guint32{0}, who.app_icon.c_str(),
                    call->title.c_str(), body.c_str(), &actions, &hints, gint32{-1});

  // The reply's sender tells which server process handed out the id, which a
  // plain method call would not.
  GObjectPtr<GDBusMessage> message(
      g_dbus_message_new_method_call(destination.c_str(), kObjectPath, kInterface, "Notify"));
  g_dbus_message_set_body(message.get(), params);
  call->sent_to = std::move(destination);
  self->send_message(message.get(), &Shared::on_reply,
                     new std::pair<Ref, std::unique_ptr<Call>>(self, std::move(call)));
}

void NotificationService::Shared::on_reply(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::pair<Ref, std::unique_ptr<Call>>> owned(
      static_cast<std::pair<Ref, std::unique_ptr<Call>>*>(data));
  Shared& self = *owned->first;
  Call& call = *owned->second;
  auto [reply, error] = finish_reply(bus, result);
  if (error && peer_gone(error.get()) && call.sent_to != kBusName && !call.resent) {
    {
      std::lock_guard lock(self.mutex);
      if (self.format_of == call.sent_to) {
        self.format_of.clear();
        self.body_format = BodyFormat::Unknown;
      }
    }
    call.resent = true;
    deliver(owned->first, std::move(owned->second));
    return;
  }
  if (!reply || error) {
    call.done(fail(error_text(error.get())));
    return;
  }
  GVariant* body = g_dbus_message_get_body(reply.get());
  if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE("(u)"))) {
    call.done(fail("the notification server gave an answer of the wrong type"));
    return;
  }
  guint32 server_id = 0;
  g_variant_get(body, "(u)", &server_id);
  const char* sender = g_dbus_message_get_sender(reply.get());
  {
    std::lock_guard lock(self.mutex);
    // An answer from a server that has lost the name since: its id would
    // stand for another program's notification at the next owner.
    if (sender && !self.closed && (!self.owner || *self.owner == sender))
      self.shown.add(server_id, call.shell_id, sender);
  }
  call.done({});
}

void NotificationService::Shared::on_signal(GDBusConnection*, const gchar* sender, const gchar*,
                                            const gchar*, const gchar* signal, GVariant* params,
                                            gpointer data) {
  Shared& self = of(data);
  const std::string_view from = sender ? sender : "";
  if (g_strcmp0(signal, "NotificationClosed") == 0) {
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)"))) return;
    guint32 id = 0, reason = 0;
    g_variant_get(params, "(uu)", &id, &reason);
    std::lock_guard lock(self.mutex);
    if (self.shown.find(id, from)) self.shown.forget(id);
    return;
  }
  if (g_strcmp0(signal, "ActivationToken") == 0) {
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) return;
    guint32 id = 0;
    const gchar* token = nullptr;
    g_variant_get(params, "(u&s)", &id, &token);
    std::lock_guard lock(self.mutex);
    self.token.reset();
    if (self.shown.find(id, from) && *token)
      self.token = Shared::Token{id, std::string(from), token};
    return;
  }
  if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) return;
  guint32 id = 0;
  const gchar* key = nullptr;
  g_variant_get(params, "(u&s)", &id, &key);
  ActionHandler fn;
  std::optional<std::int32_t> shell_id;
  std::optional<std::string> token;
  {
    std::lock_guard lock(self.mutex);
    // Servers may broadcast actions of every program's notifications: only ours count.
    shell_id = self.shown.find(id, from);
    fn = self.on_action;
    // Only the token sent for this very notification, and used once.
    if (self.token && self.token->server_id == id && self.token->server == from)
      token = std::move(self.token->token);
    self.token.reset();
  }
  if (!shell_id || !fn) return;
  host::NotificationAction action;
  action.action_id = g_strcmp0(key, kDefaultAction) == 0 ? std::string(kTapAction) : key;
  action.notification_id = shell_id;
  fn(action, token);
}

void NotificationService::Shared::on_owner(GDBusConnection*, const gchar*, const gchar* owner,
                                           gpointer data) {
  of(data).owner_is(owner ? owner : "");
}

void NotificationService::Shared::on_no_owner(GDBusConnection*, const gchar*, gpointer data) {
  of(data).owner_is("");
}

void NotificationService::Shared::on_bus(GObject*, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<Ref> owned(static_cast<Ref*>(data));
  const Ref& self = *owned;
  GError* raw = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, &raw));
  GErrorPtr error(raw);

  std::vector<std::unique_ptr<Call>> waiting;
  {
    std::lock_guard lock(self->mutex);
    self->bus_state = bus ? Bus::Ready : Bus::Missing;
    self->bus = std::move(bus);
    waiting.swap(self->waiting_for_bus);
    if (self->bus && !self->closed) {
      // The sender filter lets the bus deliver only what the owner of the
      // well-known name sends; signals from other peers never arrive here.
      const std::pair<const char*, guint*> subscriptions[] = {
          {"ActionInvoked", &self->action_subscription},
          {"NotificationClosed", &self->closed_subscription},
          {"ActivationToken", &self->token_subscription}};
      for (const auto& [signal, sub] : subscriptions)
        *sub = g_dbus_connection_signal_subscribe(self->bus.get(), kBusName, kInterface, signal,
                                                  kObjectPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                  &Shared::on_signal, new Ref(self), free_ref);
      // Set up before the first call goes out, so the owner is known before
      // any answer arrives.
      self->owner_watch = g_bus_watch_name_on_connection(
          self->bus.get(), kBusName, G_BUS_NAME_WATCHER_FLAGS_NONE, &Shared::on_owner,
          &Shared::on_no_owner, new Ref(self), free_ref);
    }
  }
  for (auto& call : waiting) start(self, std::move(call));
}

NotificationService::NotificationService(Identity identity, std::chrono::milliseconds timeout)
    : shared_(std::make_shared<Shared>()) {
  shared_->identity = {.app_name = valid_utf8(identity.app_name).get(),
                       .app_icon = valid_utf8(identity.app_icon).get(),
                       .desktop_entry = valid_utf8(identity.desktop_entry).get(),
                       .open_label = valid_utf8(identity.open_label).get()};
  shared_->timeout_ms = static_cast<int>(timeout.count());
  shared_->context.reset(g_main_context_ref_thread_default());
  // Connecting may mean starting a bus or waiting for a slow one: never here.
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, &Shared::on_bus, new Shared::Ref(shared_));
}

NotificationService::~NotificationService() {
  guint subscriptions[3] = {0, 0, 0};
  guint watch = 0;
  GDBusConnection* bus = nullptr;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->closed = true;
    subscriptions[0] = std::exchange(shared_->action_subscription, 0);
    subscriptions[1] = std::exchange(shared_->closed_subscription, 0);
    subscriptions[2] = std::exchange(shared_->token_subscription, 0);
    watch = std::exchange(shared_->owner_watch, 0);
    bus = shared_->bus.get();
  }
  // Calls under way keep the shared state, and with it the bus, until they end.
  for (guint sub : subscriptions)
    if (sub) g_dbus_connection_signal_unsubscribe(bus, sub);
  if (watch) g_bus_unwatch_name(watch);
}

void NotificationService::notify(const host::Notification& n,
                                 std::function<void(Result<void>)> done) {
  auto call = std::make_unique<Call>();
  // Texts reach the server as D-Bus strings, which must be valid UTF-8.
  call->title = valid_utf8(n.title).get();
  call->body = valid_utf8(n.body.value_or("")).get();
  call->shell_id = n.id;
  call->default_label = valid_utf8(n.default_label).get();
  for (const host::NotificationButton& button : n.buttons) {
    call->buttons.push_back({valid_utf8(button.key).get(), valid_utf8(button.label).get()});
  }
  call->done = std::move(done);
  // Started on the service's context, so that `done` never runs inside this
  // call and the answer comes back to that context.
  post(shared_->context.get(), [self = shared_, call = std::move(call)]() mutable {
    Shared::start(self, std::move(call));
  });
}

void NotificationService::on_action(ActionHandler fn) {
  std::lock_guard lock(shared_->mutex);
  shared_->on_action = std::move(fn);
}

}  // namespace kx::host::gtk
