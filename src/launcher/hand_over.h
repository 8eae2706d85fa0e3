#pragma once

// The first thing every start does, before any GTK or WebKit code is even
// loaded: when a shell of this id runs already, hand it this start's
// arguments and end. A second start then costs a process with GIO in it, not
// one that loads a browser engine and opens the display only to leave again.

#include <optional>
#include <string>

namespace kx::launcher {

struct HandOver {
  std::string app_id;
  // Printed when the running shell does not take the arguments in time.
  std::string no_answer_message;
};

// The running shell's exit status for this start when one took the arguments
// (the process should end with it); nullopt when no shell runs or none can be
// reached (this process becomes the shell). A shell that owns the name but
// does not answer ends this process with the message and status 1.
std::optional<int> hand_over_to_running_shell(const HandOver& request, int argc, char** argv);

}  // namespace kx::launcher
