#pragma once

// The window's command menu. It lives in the web view's context menu (a right
// click, the Menu key or Shift+F10 anywhere in the page), below the web view's
// own items, each command with its keyboard shortcut beside it.

#include <vector>

#include "host/gtk/shortcuts.h"
#include "host/gtk/web_window.h"
#include "host/host.h"

namespace kx::host::gtk {

// The keyboard shortcuts and the command menu of `commands` on the window;
// both report the command id to `on_command`. Main thread; they live as long
// as the window. Commands outside the menu add no items.
void install_menu(const WebWindow& w, const std::vector<CommandEntry>& commands,
                  CommandSink on_command);

}  // namespace kx::host::gtk
