#pragma once

// Opening and showing the files the host saved for downloads.
//
// Only files the host wrote are ever handed on, and only while they are still
// the very files it wrote: a path is no instruction. A file replaced since, or
// a link put in its place, is left alone. A file that runs when it is opened is
// shown in its folder instead (download_rules.h).

#include <gio/gio.h>

#include <optional>
#include <string>
#include <vector>

#include "host/host.h"

namespace kx::host::gtk {

// Main thread; never waits. `bus` (may be null) reaches the file manager.
// `token`: the desktop's activation token for the user's action, handed to the
// file manager or the program that opens the file, so its window may come
// forward where the compositor asks for one (Wayland).
void open_saved_files(GDBusConnection* bus, const std::vector<SavedFile>& files, FileAction action,
                      const std::optional<std::string>& token = std::nullopt);

}  // namespace kx::host::gtk
