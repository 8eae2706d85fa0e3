#pragma once

// Starting the shell again after an update in place.

#include <string>

#include "host/host.h"

namespace kx::host::gtk {

// Starts `executable` with argv[0..argc) as its arguments, as a process of its
// own with this one's working folder, environment and standard streams, and
// returns at once; a failure is said on stderr, `failed_message` first. Rather than this process
// replaced in place: this one then ends like any other, and its web processes
// are reaped instead of lingering as children nobody waits for. GLib hands the
// new process to the system at once and gives it no other descriptor of ours.
void start_executable(const std::string& executable, int argc, char** argv,
                      const std::string& failed_message);

// Starts the program this process runs from, wherever an update moved it
// (the old version, kept beside the new one), as the watcher of the trial:
// the record arrives on an inherited pipe and the lock on the kept bundle is
// inherited with it (common/update_trial_channel.h). Returns at once, like
// start_executable; so does the watcher, handed to the system. False when
// the watcher could not be started (said on stderr).
bool start_update_watcher(const RestartTrial& trial, int argc, char** argv,
                          const std::string& failed_message);

}  // namespace kx::host::gtk
