#pragma once

// The window's commands: the ids a menu item or a keyboard shortcut reports,
// what each one does, and the menu that offers them.

#include <optional>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace kx {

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
};

// The window's menu: the commands a user picks rather than types into the
// page, grouped, with their labels. The update check is offered only by a
// build that installs updates itself.
std::vector<host::MenuEntry> command_menu(bool offer_update_check);

// The action of a menu id, compared byte for byte; nullopt for any other id.
std::optional<MenuAction> menu_action(std::string_view id);

}  // namespace kx
