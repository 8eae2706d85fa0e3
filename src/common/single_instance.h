#pragma once

// What both sides of handing a start over share: the launcher (and the shell's
// own registration, should a shell start meanwhile) asks whether a shell of
// this id runs already and hands it the arguments; the running shell reads
// them back. Every start puts "--" before its own arguments, so that neither
// GLib on either side takes any of them for an option.

#include <gio/gio.h>

#include <optional>
#include <string>
#include <vector>

namespace kx {

// Whether a shell of this id owns its name on `bus`. Only a hint: a shell
// that ends meanwhile makes this start the shell after all, and one that
// starts meanwhile is found by registering.
bool shell_owns_name(GDBusConnection* bus, const std::string& app_id);

// What GApplication is given for a start: the program path, "--", then the
// arguments after the program path. Null-terminated; points into argv.
std::vector<char*> application_argv(int argc, char** argv);

// The arguments a start handed over: after the program path and the "--" that
// application_argv() put first.
std::vector<std::string> handed_over_args(int argc, char* const* argv);

// The token that lets a start's window take the focus: `preferred` (the
// value of the variable the receiver reads), else `other` (the value of the
// other one), either null when unset. Launchers set XDG_ACTIVATION_TOKEN,
// DESKTOP_STARTUP_ID or both (then to the same value); GTK 3 reads the token
// only as the startup id, so a start with only the Wayland name must hand it
// on under the startup id's.
std::optional<std::string> activation_token(const char* preferred, const char* other);

}  // namespace kx
