// A program on the real GTK host that does one thing of the shell's: it
// restarts when asked, from a thread that is not the main thread, as the
// update flow does after installing a new version in place. An end-to-end test
// watches the restart from outside (test_restart.py).
//
//   kx-e2e-restart-probe RECORD [ARGS...]
//
// Opens a window titled "Korvexa" (label "main", its size remembered) and
// appends one JSON line to RECORD for each thing that happens:
//   {"event":"ready","pid":N,"args":[...],"state":S} the loop of a run is ready;
//                                                   S: the window-state file's
//                                                   text then, or null
//   {"event":"second_launch","pid":N,"args":[...]} another start handed over
// Once something opens the FIFO RECORD.restart for writing, a thread of its own
// asks the host to restart. (Not a signal: the web engine keeps SIGUSR1 for
// itself.)

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "host/application.h"

namespace {

class ProbeShell final : public kx::host::Shell {
 public:
  ProbeShell(kx::host::Host& host, std::string record, std::vector<std::string> args)
      : host_(host), record_(std::move(record)), args_(std::move(args)) {}

  kx::Result<void> ready(const std::vector<kx::url::Url>&) override {
    kx::host::WindowSetup spec;
    spec.label = "main";
    spec.title = "Korvexa";
    spec.width = 900;
    spec.height = 600;
    spec.url = "about:blank";
    if (auto created = host_.create_window(std::move(spec)); !created) return created;
    std::thread([this] {
      const int fifo = open((record_ + ".restart").c_str(), O_RDONLY);
      if (fifo < 0) return;
      close(fifo);
      host_.restart({});
    }).detach();
    append("ready", args_, window_state_text());
    return {};
  }
  void second_launch(const std::vector<std::string>& args, const std::string&) override {
    append("second_launch", args);
  }
  void new_link(const std::vector<kx::url::Url>&) override {}
  void notification_action(const kx::host::NotificationAction&) override {}
  void menu(std::string_view) override {}
  void command(const kx::host::CommandCall&, kx::host::CommandReply reply) override {
    reply(kx::fail("not here"));
  }
  void page_ended(std::string_view) override {}

 private:
  void append(const char* event, const std::vector<std::string>& args,
              nlohmann::json state = nullptr) {
    std::ofstream out(record_, std::ios::app);
    out << nlohmann::json{{"event", event}, {"pid", getpid()}, {"args", args}, {"state", state}}
               .dump()
        << '\n';
  }

  // The tests run in private XDG folders, which they name.
  static nlohmann::json window_state_text() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (!config) return nullptr;
    std::ifstream in(std::string(config) + "/nl.korvexa.desktop/.window-state.json");
    if (!in) return nullptr;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  kx::host::Host& host_;
  std::string record_;
  std::vector<std::string> args_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: kx-e2e-restart-probe RECORD [ARGS...]\n", stderr);
    return 2;
  }
  auto app = kx::host::create_application(argc, argv);
  ProbeShell shell(app->host(), argv[1], std::vector<std::string>(argv + 1, argv + argc));
  const kx::host::AppSetup spec{
      .app_id = "nl.korvexa.desktop",
      .product_name = "Korvexa",
      .app_origin = "http://127.0.0.1:9",
      .public_origin = "https://app.korvexa.test",
      .deep_link_schemes = {"korvexa"},
      .remember = kx::host::WindowStateSet{},
      .notification_open_label = "Openen",
      .hand_over_failed_message = "no answer",
      .restart_failed_message = "restart failed: ",
      .page_dialogs = {},
  };
  if (auto built = app->build(spec, shell); !built) {
    std::fprintf(stderr, "%s\n", built.error().c_str());
    return 1;
  }
  auto status = app->run();
  if (!status) {
    std::fprintf(stderr, "%s\n", status.error().c_str());
    return 1;
  }
  std::fflush(nullptr);
  std::_Exit(*status);
}
