#pragma once

// The window's keyboard shortcuts: each one reports its command id, before the
// page sees the key. Which keys they are is decided by host/shortcut_rules.h
// over the window's commands; here the GDK event is turned into the rule's
// values.

#include <functional>
#include <string_view>
#include <vector>

#include "host/gtk/web_window.h"
#include "host/host.h"

namespace kx::host::gtk {

using CommandSink = std::function<void(std::string_view id)>;

// Main thread; lives as long as the window.
void install_shortcuts(const WebWindow& w, std::vector<CommandEntry> commands,
                       CommandSink on_command);

}  // namespace kx::host::gtk
