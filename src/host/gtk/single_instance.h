#pragma once

// The single-instance service: the application's id is its name on the
// session bus, and a second start hands its arguments to the process that owns
// it, then ends. The bus-name check and the argument list are the launcher's
// too (common/single_instance.h).

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "common/gobject_ptr.h"
#include "common/result.h"

namespace kx::host::gtk {

// Whether a shell of this id owns its name on the session bus already; false
// without a bus. Only a hint: registering decides.
bool application_is_running(const std::string& app_id);

// Registers `app`. In a second process it hands `run_argv` (common's
// application_argv), the working directory and the desktop's activation token
// over to the running shell and ends this process with status 0, printing
// `no_answer_message` and ending with status 1 instead if that shell does not
// answer in time. Otherwise: the bus connection the name is owned on, kept for
// a restart (null without a bus).
Result<GObjectPtr<GDBusConnection>> register_single_instance(GApplication* app,
                                                             std::vector<char*>& run_argv,
                                                             const std::string& no_answer_message);

// A start handed over to this process: its arguments after the program path,
// and its working directory.
struct HandedOver {
  std::vector<std::string> args;
  std::string cwd;
};
HandedOver handed_over(GApplicationCommandLine* command_line);

// Gives the application's name on `bus` up and waits until the bus has
// confirmed it, so that a process started next becomes the running shell
// instead of handing over to this one.
void release_application_name(GDBusConnection* bus, const std::string& app_id);

}  // namespace kx::host::gtk
