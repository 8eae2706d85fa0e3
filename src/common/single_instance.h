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

// The token that lets this start's window take the focus, from the values of
// XDG_ACTIVATION_TOKEN and DESKTOP_STARTUP_ID (either may be null). The
// Wayland token wins: a launcher that sets both sets the same value, and one
// that sets only the newer name must not lose it. GTK 3 reads the token only
// under the startup id's name, so that is where it is handed on.
std::optional<std::string> activation_token(const char* xdg_activation_token,
                                            const char* desktop_startup_id);

}  // namespace kx
