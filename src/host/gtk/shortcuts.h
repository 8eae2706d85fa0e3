#pragma once

// The shell's keyboard shortcuts on a window: each one reports its command id,
// before the page sees the key. Which keys they are is decided by
// host/shortcut_rules.h; here the GDK event is turned into the rule's values.

#include <functional>
#include <string_view>

#include "host/gtk/web_window.h"

namespace kx::host::gtk {

using CommandSink = std::function<void(std::string_view id)>;

// Main thread; lives as long as the window.
void install_shortcuts(const WebWindow& w, CommandSink on_command);

}  // namespace kx::host::gtk
