#pragma once

// Building and running the application on the webview host. Declared here so the
// shell's start-up stays free of GTK; defined by the GTK host.

#include <memory>

#include "common/result.h"
#include "host/host.h"

namespace kx::host {

class Application {
 public:
  virtual ~Application() = default;

  // Creates the host's core (application object, display) and initialises the
  // listed services in their order. In a second process the single-instance
  // service hands the arguments over and ends the process with status 0 here.
  virtual Result<void> build(AppSpec spec) = 0;

  // Runs the event loop on the calling thread until the application exits;
  // the setup step runs once the loop is ready. The value is the loop's exit
  // status, after the services' exit work (window state written). An error is
  // the setup step's: nothing was saved.
  virtual Result<int> run() = 0;
};

// The host for this platform; argv is what the services read (deep links).
std::unique_ptr<Application> create_application(int argc, char** argv);

}  // namespace kx::host
