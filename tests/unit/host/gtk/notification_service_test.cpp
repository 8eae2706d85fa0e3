// The notification service against a real session bus of its own (dbus-daemon)
// and the test notification server of the end-to-end tests. Everything the
// service reports arrives on this thread's main context, which the tests run.

#include "host/gtk/notification_service.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/gobject_ptr.h"
#include "korvexa/build_config.h"

namespace kx::host::gtk {
namespace {

namespace fs = std::filesystem;

const char* kBusConfig =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=@DIR@</listen>
  <auth>EXTERNAL</auth>
  <!-- As a desktop's session bus: many calls may wait for their answers at once. -->
  <limit name="max_replies_per_connection">50000</limit>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Children end with the test process, also when it is killed.
void die_with_parent(gpointer) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
}

// Starts argv with stdout on a pipe and returns its pid and first line.
std::pair<GPid, std::string> spawn_and_read_line(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  GPid pid = 0;
  int out = -1;
  GError* error = nullptr;
  if (!g_spawn_async_with_pipes(
          nullptr, argv.data(), nullptr,
          static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH),
          die_with_parent, nullptr, &pid, nullptr, &out, nullptr, &error)) {
    std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error("cannot start " + args[0] + ": " + message);
  }
  std::string line;
  char c = 0;
  while (read(out, &c, 1) == 1 && c != '\n') line += c;
  close(out);
  return {pid, line};
}

void stop(GPid& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  g_spawn_close_pid(pid);
  pid = 0;
}

using Clock = std::chrono::steady_clock;

// Runs the default main context until `ready` holds or the time is up.
template <class Pred>
bool pump_until(Pred ready, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = Clock::now() + limit;
  while (!ready()) {
    if (Clock::now() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

// What `done` reported, and how often it ran.
struct Outcome {
  int calls = 0;
  std::optional<Result<void>> result;
  std::thread::id thread;
};

std::shared_ptr<Outcome> start_notify(NotificationService& service, Notification n) {
  auto out = std::make_shared<Outcome>();
  service.notify(n, [out](Result<void> r) {
    ++out->calls;
    out->result = std::move(r);
    out->thread = std::this_thread::get_id();
  });
  return out;
}

// Shows n and waits for the answer.
Result<void> show(NotificationService& service, Notification n) {
  auto out = start_notify(service, std::move(n));
  if (!pump_until([&] { return out->calls > 0; })) return fail("no answer from the service");
  return *out->result;
}

NotificationService::Identity identity() {
  return {.app_name = std::string(build::kProductName),
          .app_icon = std::string(build::kAppId),
          .desktop_entry = std::string(build::kAppId),
          .open_label = "Openen"};
}

class NotificationServiceTest : public ::testing::Test {
 protected:
  static inline fs::path dir_;
  static inline GPid bus_ = 0;
  static inline GPid server_ = 0;
  static inline std::unique_ptr<NotificationService> service_;

  // capabilities: what its GetCapabilities answers, comma-separated.
  static void start_server(const std::string& capabilities = "actions,body") {
    auto [pid, line] = spawn_and_read_line(
        {"/usr/bin/python3",
         std::string(KX_SOURCE_DIR) + "/tests/e2e/fixtures/notification_server.py",
         (dir_ / "shown.jsonl").string(), "1", capabilities});
    server_ = pid;
    if (line != "ready") throw std::runtime_error("notification server: " + line);
  }

  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/kx-notify-XXXXXX";
    dir_ = mkdtemp(tmpl);
    std::string config = kBusConfig;
    config.replace(config.find("@DIR@"), 5, dir_.string());
    std::ofstream(dir_ / "bus.conf") << config;
    auto [pid, address] =
        spawn_and_read_line({"dbus-daemon", "--config-file=" + (dir_ / "bus.conf").string(),
                             "--nofork", "--print-address"});
    bus_ = pid;
    // The process's session bus is this one from here on.
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    start_server();
    service_ = std::make_unique<NotificationService>(identity());
  }

  static void TearDownTestSuite() {
    service_.reset();
    stop(server_);
    stop(bus_);
    fs::remove_all(dir_);
  }

  void SetUp() override {
    actions_.clear();
    tokens_.clear();
    service_->on_action([this](const NotificationAction& a, const std::optional<std::string>& t) {
      actions_.push_back(a);
      tokens_.push_back(t);
    });
  }
  void TearDown() override {
    service_->on_action(nullptr);
    test_call("SetMode", g_variant_new("(s)", "normal"));
  }

  static std::vector<nlohmann::json> shown() {
    std::vector<nlohmann::json> out;
    std::ifstream in(dir_ / "shown.jsonl");
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }

  // The server id of the last notification shown with this title.
  static std::uint32_t server_id_of(const std::string& summary) {
    const auto all = shown();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if ((*it)["summary"] == summary) return (*it)["id"];
    throw std::runtime_error("not shown: " + summary);
  }

  // A call to the test server's control interface; returns its answer.
  static GVariant* test_call(const char* method, GVariant* params) {
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    return g_dbus_connection_call_sync(bus.get(), "org.freedesktop.Notifications",
                                       "/org/freedesktop/Notifications",
                                       "nl.korvexa.test.Notifications", method, params, nullptr,
                                       G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  }
  static void control(const char* method, GVariant* params = nullptr) {
    if (GVariant* reply = test_call(method, params)) g_variant_unref(reply);
  }
  static std::uint32_t held() {
    GVariant* reply = test_call("Held", nullptr);
    std::uint32_t n = 0;
    if (reply) g_variant_get(reply, "(u)", &n);
    if (reply) g_variant_unref(reply);
    return n;
  }
  static std::uint32_t capability_queries() {
    GVariant* reply = test_call("CapabilityQueries", nullptr);
    std::uint32_t n = 0;
    if (reply) g_variant_get(reply, "(u)", &n);
    if (reply) g_variant_unref(reply);
    return n;
  }
  static void invoke(std::uint32_t server_id, const char* key = "default") {
    control("InvokeAction", g_variant_new("(us)", server_id, key));
  }

  bool wait_for_actions(std::size_t count) {
    return pump_until([&] { return actions_.size() >= count; });
  }
  // Signals keep their order: an action that should not have come would be
  // here before the one the test waits for.
  bool wait_for_action_on(std::int32_t shell_id) {
    return pump_until([&] {
      return std::any_of(actions_.begin(), actions_.end(),
                         [&](const auto& a) { return a.notification_id == shell_id; });
    });
  }

  std::vector<std::int32_t> action_ids() const {
    std::vector<std::int32_t> ids;
    for (const auto& a : actions_) ids.push_back(a.notification_id.value_or(-1));
    return ids;
  }

  std::vector<NotificationAction> actions_;
  std::vector<std::optional<std::string>> tokens_;  // the activation token with each action
};

TEST_F(NotificationServiceTest, ShowsTitleAndBodyUnderTheShellsIdentity) {
  ASSERT_TRUE(show(*service_, {.id = 7, .title = "Download klaar", .body = "a.csv staat er."}));
  ASSERT_TRUE(show(*service_, {.id = 8, .title = "Alleen titel", .body = std::nullopt}));
  const auto all = shown();
  ASSERT_GE(all.size(), 2u);
  const auto& n = all[all.size() - 2];
  EXPECT_EQ(n["app_name"], "Korvexa");
  EXPECT_EQ(n["app_icon"], "nl.korvexa.desktop");
  EXPECT_EQ(n["replaces_id"], 0);
  EXPECT_EQ(n["summary"], "Download klaar");
  EXPECT_EQ(n["body"], "a.csv staat er.");
  EXPECT_EQ(n["actions"], nlohmann::json::array({"default", "Openen"}));
  EXPECT_EQ(n["hints"]["desktop-entry"], "nl.korvexa.desktop");
  EXPECT_EQ(all.back()["summary"], "Alleen titel");
  EXPECT_EQ(all.back()["body"], "");
}

TEST_F(NotificationServiceTest, ReportsAClickAsTapWithTheShellsIdAndOtherKeysAsTheyAre) {
  ASSERT_TRUE(show(*service_, {.id = 42, .title = "Nieuw bericht", .body = std::nullopt}));
  ASSERT_TRUE(show(*service_, {.id = 43, .title = "Tweede", .body = std::nullopt}));
  invoke(server_id_of("Nieuw bericht"));
  invoke(server_id_of("Tweede"), "archiveren");
  ASSERT_TRUE(wait_for_actions(2));
  ASSERT_EQ(actions_.size(), 2u);
  EXPECT_EQ(actions_[0].action_id, "tap");
  EXPECT_EQ(actions_[0].notification_id, 42);
  EXPECT_EQ(actions_[1].action_id, "archiveren");
  EXPECT_EQ(actions_[1].notification_id, 43);
}

TEST_F(NotificationServiceTest, IgnoresActionsOnNotificationsOfOtherPrograms) {
  ASSERT_TRUE(show(*service_, {.id = 5, .title = "Van ons", .body = std::nullopt}));
  const std::uint32_t ours = server_id_of("Van ons");
  invoke(ours + 1000);
  invoke(ours);
  ASSERT_TRUE(wait_for_action_on(5));
  EXPECT_EQ(action_ids(), std::vector<std::int32_t>{5});
}

// The token goes with the tap it was sent for, once: not with a later tap.
TEST_F(NotificationServiceTest, HandsOnTheActivationTokenSentJustBeforeTheAction) {
  ASSERT_TRUE(show(*service_, {.id = 7, .title = "Met token", .body = std::nullopt}));
  ASSERT_TRUE(show(*service_, {.id = 8, .title = "Zonder token", .body = std::nullopt}));
  const std::uint32_t first = server_id_of("Met token");
  const std::uint32_t second = server_id_of("Zonder token");
  control("InvokeActionWithToken", g_variant_new("(uss)", second, "default", "tok-elsewhere"));
  ASSERT_TRUE(wait_for_action_on(8));
  control("InvokeActionWithToken", g_variant_new("(uss)", first, "default", "tok-7"));
  ASSERT_TRUE(wait_for_action_on(7));
  ASSERT_TRUE(show(*service_, {.id = 9, .title = "Later", .body = std::nullopt}));
  invoke(server_id_of("Later"));
  ASSERT_TRUE(wait_for_action_on(9));
  ASSERT_EQ(actions_.size(), 3u);
  EXPECT_EQ(tokens_,
            (std::vector<std::optional<std::string>>{"tok-elsewhere", "tok-7", std::nullopt}));
}

TEST_F(NotificationServiceTest, ARefusalIsReportedWithTheServersText) {
  control("SetMode", g_variant_new("(s)", "refuse"));
  const auto refused = show(*service_, {.id = 1, .title = "x", .body = std::nullopt});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "notifications are switched off");
}

// The caller's loop runs on while the server owes its answer, and the answer
// is the time-out, once, on the service's thread.
TEST_F(NotificationServiceTest, AServerThatNeverAnswersIsATimeOutThatBlocksNothing) {
  NotificationService impatient(identity(), std::chrono::milliseconds(300));
  control("SetMode", g_variant_new("(s)", "silent"));
  const std::uint32_t held_before = held();

  int ticks = 0;
  const guint ticker = g_timeout_add(
      10,
      [](gpointer n) -> gboolean {
        ++*static_cast<int*>(n);
        return G_SOURCE_CONTINUE;
      },
      &ticks);
  auto out = start_notify(impatient, {.id = 1, .title = "stil", .body = std::nullopt});
  EXPECT_EQ(out->calls, 0) << "notify() waited for the answer";
  int ticks_at_answer = -1;
  ASSERT_TRUE(pump_until([&] {
    if (out->calls > 0 && ticks_at_answer < 0) ticks_at_answer = ticks;
    return out->calls > 0;
  }));
  g_source_remove(ticker);
  // The server got the call and still owes the answer.
  EXPECT_EQ(held(), held_before + 1);
  // A call that is answered after it: a second answer to the first would be here by now.
  control("SetMode", g_variant_new("(s)", "normal"));
  ASSERT_TRUE(show(impatient, {.id = 2, .title = "daarna", .body = std::nullopt}));

  EXPECT_EQ(out->calls, 1);
  ASSERT_FALSE(*out->result);
  EXPECT_EQ(out->result->error(), "the notification server did not answer in time");
  EXPECT_EQ(out->thread, std::this_thread::get_id());
  EXPECT_GT(ticks_at_answer, 0);
}

TEST_F(NotificationServiceTest, NoServerOnTheBusIsAnErrorValue) {
  stop(server_);
  const auto result = show(*service_, {.id = 1, .title = "x", .body = std::nullopt});
  start_server();
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("org.freedesktop.Notifications"), std::string::npos)
      << result.error();
  EXPECT_TRUE(show(*service_, {.id = 1, .title = "weer", .body = std::nullopt}));
}

TEST_F(NotificationServiceTest, AnswersCallsFromManyThreadsOnItsOwnThread) {
  const std::size_t before = shown().size();
  std::vector<std::shared_ptr<Outcome>> outcomes(20);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&outcomes, t] {
      for (int i = 0; i < 5; ++i)
        outcomes[t * 5 + i] =
            start_notify(*service_, {.id = t * 10 + i, .title = "draad", .body = std::nullopt});
    });
  }
  for (auto& th : threads) th.join();
  ASSERT_TRUE(pump_until([&] {
    return std::all_of(outcomes.begin(), outcomes.end(), [](auto& o) { return o->calls > 0; });
  }));
  for (const auto& o : outcomes) {
    EXPECT_EQ(o->calls, 1);
    EXPECT_TRUE(*o->result);
    EXPECT_EQ(o->thread, std::this_thread::get_id());
  }
  EXPECT_EQ(shown().size(), before + 20);
}

TEST_F(NotificationServiceTest, AnswersACallMadeJustBeforeTheServiceWentAway) {
  auto brief = std::make_unique<NotificationService>(identity());
  auto out = start_notify(*brief, {.id = 3, .title = "kort", .body = std::nullopt});
  brief.reset();
  ASSERT_TRUE(pump_until([&] { return out->calls > 0; }));
  EXPECT_TRUE(*out->result);
  EXPECT_EQ(server_id_of("kort"), shown().back()["id"]);
}

// A full map makes room by dropping the notification shown first, whatever
// ids the server handed out.
TEST_F(NotificationServiceTest, ForgetsTheOldestNotificationWhenFull) {
  NotificationService service(identity());
  std::vector<NotificationAction> actions;
  service.on_action([&](const NotificationAction& a, const std::optional<std::string>&) {
    actions.push_back(a);
  });

  control("SetNextId", g_variant_new("(u)", 1000000u));
  ASSERT_TRUE(show(service, {.id = 1, .title = "eerste", .body = std::nullopt}));
  ASSERT_EQ(server_id_of("eerste"), 1000000u);
  // Then 511 more with small ids, which fill the map, and one that overflows it.
  control("SetNextId", g_variant_new("(u)", 1u));
  std::vector<std::shared_ptr<Outcome>> outcomes;
  for (int id = 2; id <= 512; ++id)
    outcomes.push_back(start_notify(service, {.id = id, .title = "vol", .body = std::nullopt}));
  ASSERT_TRUE(pump_until([&] {
    return std::all_of(outcomes.begin(), outcomes.end(), [](auto& o) { return o->calls > 0; });
  }));
  for (const auto& o : outcomes) ASSERT_TRUE(*o->result);
  ASSERT_TRUE(show(service, {.id = 513, .title = "overloop", .body = std::nullopt}));
  ASSERT_EQ(server_id_of("overloop"), 512u);

  invoke(1000000u);  // forgotten
  invoke(1u);        // the second oldest, shell id 2
  invoke(512u);
  ASSERT_TRUE(pump_until([&] {
    return std::any_of(actions.begin(), actions.end(),
                       [](const auto& a) { return a.notification_id == 513; });
  }));
  std::vector<std::int32_t> ids;
  for (const auto& a : actions) ids.push_back(a.notification_id.value_or(-1));
  EXPECT_EQ(ids, (std::vector<std::int32_t>{2, 513}));
}

// After a restart the server hands out its ids from the start again, for other
// programs too: an id the shell was given before means nothing any more.
TEST_F(NotificationServiceTest, ForgetsItsIdsWhenTheServerIsReplaced) {
  ASSERT_TRUE(show(*service_, {.id = 77, .title = "voor herstart", .body = std::nullopt}));
  const std::uint32_t before_restart = server_id_of("voor herstart");
  stop(server_);
  start_server();
  invoke(before_restart);  // another program's notification with that id
  ASSERT_TRUE(show(*service_, {.id = 78, .title = "na herstart", .body = std::nullopt}));
  invoke(server_id_of("na herstart"));
  ASSERT_TRUE(wait_for_action_on(78));
  EXPECT_EQ(action_ids(), std::vector<std::int32_t>{78});
}

// The server that took a call gives up the name before it answers: the id in
// its late answer belongs to nobody at the new owner.
TEST_F(NotificationServiceTest, AnAnswerFromAServerThatLostTheNameCountsForNothing) {
  control("SetMode", g_variant_new("(s)", "silent"));
  const std::uint32_t held_before = held();
  auto out = start_notify(*service_, {.id = 90, .title = "laat", .body = std::nullopt});
  ASSERT_TRUE(pump_until([&] { return held() > held_before; }));
  control("SetNextId", g_variant_new("(u)", 777000u));

  GPid leaving = server_;
  control("HandOver");
  start_server();  // the old one answers only once this one owns the name
  ASSERT_TRUE(pump_until([&] { return out->calls > 0; }));
  stop(leaving);
  EXPECT_TRUE(*out->result);
  const std::uint32_t late_id = server_id_of("laat");
  ASSERT_GE(late_id, 777000u);

  invoke(late_id);  // the new owner, for a notification of its own
  ASSERT_TRUE(show(*service_, {.id = 91, .title = "nieuwe eigenaar", .body = std::nullopt}));
  invoke(server_id_of("nieuwe eigenaar"));
  ASSERT_TRUE(wait_for_action_on(91));
  EXPECT_EQ(action_ids(), std::vector<std::int32_t>{91});
}

// A server that renders markup in bodies gets the body escaped, so that it
// shows the page's text as text; one that does not gets it as it is. The title
// is plain text to every server. Each server is asked once what it renders,
// also when many notifications wait for the answer, and a server that takes
// the name over is asked again.
TEST_F(NotificationServiceTest, BodiesAreEscapedOnlyForServersThatRenderMarkup) {
  const std::string title = "<b>Aangifte</b> & co";
  const std::string body = R"(<a href="x">klik</a> & <img src="file:///etc/passwd">)";
  const std::string escaped =
      "&lt;a href=&quot;x&quot;&gt;klik&lt;/a&gt; &amp; "
      "&lt;img src=&quot;file:///etc/passwd&quot;&gt;";
  const auto replace_server = [](const std::string& capabilities) {
    stop(server_);
    start_server(capabilities);
  };
  NotificationService service(identity());
  const auto show_some = [&](std::size_t count) {
    const std::size_t before = shown().size();
    std::vector<std::shared_ptr<Outcome>> outcomes;
    for (std::size_t i = 0; i < count; ++i)
      outcomes.push_back(start_notify(service, {.id = 60, .title = title, .body = body}));
    EXPECT_TRUE(pump_until([&] {
      return std::all_of(outcomes.begin(), outcomes.end(), [](auto& o) { return o->calls > 0; });
    }));
    for (const auto& o : outcomes) EXPECT_TRUE(*o->result);
    const auto all = shown();
    return std::vector<nlohmann::json>(all.begin() + static_cast<std::ptrdiff_t>(before),
                                       all.end());
  };

  replace_server("actions,body,body-markup");
  for (const auto& n : show_some(5)) {
    EXPECT_EQ(n["summary"], title);
    EXPECT_EQ(n["body"], escaped);
  }
  ASSERT_EQ(show_some(1).size(), 1u);
  EXPECT_EQ(capability_queries(), 1u);

  replace_server("actions,body");
  for (const auto& n : show_some(2)) {
    EXPECT_EQ(n["summary"], title);
    EXPECT_EQ(n["body"], body);
  }
  EXPECT_EQ(capability_queries(), 1u);

  replace_server("body,body-markup");
  for (const auto& n : show_some(1)) EXPECT_EQ(n["body"], escaped);
  replace_server("actions,body");

  // A server that cannot say what it renders is taken to render markup.
  control("SetMode", g_variant_new("(s)", "no-capabilities"));
  for (const auto& n : show_some(2)) EXPECT_EQ(n["body"], escaped);
}

}  // namespace
}  // namespace kx::host::gtk
