// The notification service against a real session bus of its own (dbus-daemon)
// and the test notification server of the end-to-end tests.

#include "host/gtk/notification_service.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "host/gtk/gobject_ptr.h"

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

class NotificationServiceTest : public ::testing::Test {
 protected:
  static inline fs::path dir_;
  static inline GPid bus_ = 0;
  static inline GPid server_ = 0;
  static inline std::unique_ptr<NotificationService> service_;

  static void start_server() {
    auto [pid, line] = spawn_and_read_line(
        {"/usr/bin/python3",
         std::string(KX_SOURCE_DIR) + "/tests/e2e/fixtures/notification_server.py",
         (dir_ / "shown.jsonl").string(), "1"});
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
    auto identity = NotificationService::default_identity();
    identity.open_label = "Openen";
    service_ = std::make_unique<NotificationService>(std::move(identity));
  }

  static void TearDownTestSuite() {
    service_.reset();
    stop(server_);
    stop(bus_);
    fs::remove_all(dir_);
  }

  void SetUp() override {
    actions_.clear();
    service_->on_action([this](const NotificationAction& a) { actions_.push_back(a); });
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

  static void test_call(const char* method, GVariant* params) {
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "nl.korvexa.test.Notifications", method, params, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, nullptr);
    if (reply) g_variant_unref(reply);
  }

  // Runs the main context (where actions arrive) until `count` actions came in
  // or the time is up.
  void pump_until(std::size_t count, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (actions_.size() < count && std::chrono::steady_clock::now() < end) {
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(5000);
    }
  }

  std::vector<NotificationAction> actions_;
};

TEST_F(NotificationServiceTest, ShowsTitleAndBodyUnderTheShellsIdentity) {
  ASSERT_TRUE(service_->notify({.id = 7, .title = "Download klaar", .body = "a.csv staat er."}));
  ASSERT_TRUE(service_->notify({.id = 8, .title = "Alleen titel", .body = std::nullopt}));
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
  ASSERT_TRUE(service_->notify({.id = 42, .title = "Nieuw bericht", .body = std::nullopt}));
  const std::uint32_t server_id = shown().back()["id"];
  ASSERT_TRUE(service_->notify({.id = 43, .title = "Tweede", .body = std::nullopt}));
  const std::uint32_t second = shown().back()["id"];

  test_call("InvokeAction", g_variant_new("(us)", server_id, "default"));
  test_call("InvokeAction", g_variant_new("(us)", second, "archiveren"));
  pump_until(2, std::chrono::seconds(10));
  ASSERT_EQ(actions_.size(), 2u);
  EXPECT_EQ(actions_[0].action_id, "tap");
  EXPECT_EQ(actions_[0].notification_id, 42);
  EXPECT_EQ(actions_[1].action_id, "archiveren");
  EXPECT_EQ(actions_[1].notification_id, 43);
}

TEST_F(NotificationServiceTest, IgnoresActionsOnNotificationsOfOtherPrograms) {
  ASSERT_TRUE(service_->notify({.id = 5, .title = "Van ons", .body = std::nullopt}));
  const std::uint32_t ours = shown().back()["id"];
  test_call("InvokeAction", g_variant_new("(us)", ours + 1000, "default"));
  test_call("InvokeAction", g_variant_new("(us)", ours, "default"));
  pump_until(2, std::chrono::seconds(2));
  ASSERT_EQ(actions_.size(), 1u);
  EXPECT_EQ(actions_[0].notification_id, 5);
}

TEST_F(NotificationServiceTest, ARefusingOrSilentServerIsAnErrorValue) {
  test_call("SetMode", g_variant_new("(s)", "refuse"));
  auto refused = service_->notify({.id = 1, .title = "x", .body = std::nullopt});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("switched off"), std::string::npos) << refused.error();

  test_call("SetMode", g_variant_new("(s)", "silent"));
  EXPECT_FALSE(service_->notify({.id = 2, .title = "x", .body = std::nullopt}));
}

TEST_F(NotificationServiceTest, NoServerOnTheBusIsAnErrorValue) {
  stop(server_);
  auto result = service_->notify({.id = 1, .title = "x", .body = std::nullopt});
  start_server();
  EXPECT_FALSE(result);
  EXPECT_TRUE(service_->notify({.id = 1, .title = "weer", .body = std::nullopt}));
}

TEST_F(NotificationServiceTest, CanBeUsedFromManyThreadsAtOnce) {
  const std::size_t before = shown().size();
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&ok, t] {
      for (int i = 0; i < 5; ++i) {
        if (service_->notify({.id = t * 10 + i, .title = "draad", .body = std::nullopt})) ++ok;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(ok.load(), 20);
  EXPECT_EQ(shown().size(), before + 20);
}

}  // namespace
}  // namespace kx::host::gtk
