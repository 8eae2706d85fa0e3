#pragma once

// The window's commands, in one table: the id a menu item or a keyboard
// shortcut reports, its menu label, its keys, whether holding them repeats it,
// its place in the menu, and what it does. The host's menu and shortcut
// matching read it from the main window's WindowSetup; the menu handler
// (menu_commands.h) reads the action.

#include <optional>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace kx::shell {

enum class MenuAction {
  PageCommand,  // handed to the page under its own id, with no fallback
  Reload,
  ZoomIn,
  ZoomOut,
  ZoomReset,
  Print,
  CloseWindow,
  Help,
  Support,
  Settings,
  Website,
  CheckUpdates,
  About,  // the desktop's about window; never the page's business
};

struct CommandRow {
  std::string_view id;
  MenuAction action;
  std::string_view label;  // empty for the commands outside the menu
  // In GTK's notation; see host/shortcut_rules.h for how a press matches.
  std::vector<std::string_view> accelerators;
  bool repeats = false;
  int menu_group = 0;  // 0: not in the menu
};

// Every command of the window, the menu's first and in the menu's order.
const std::vector<CommandRow>& command_table();

// The table as the host takes it. The update check is offered only by a build
// that installs updates itself.
std::vector<host::CommandEntry> command_entries(bool offer_update_check);

// The action of a command id, compared byte for byte; nullopt for any other id.
std::optional<MenuAction> menu_action(std::string_view id);

}  // namespace kx::shell
