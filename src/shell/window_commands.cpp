/*
 * Maps the ids that menu items and keyboard shortcuts report to what the window does, and builds
 * the menu that offers a subset of them. menu_action looks each id up in kMenuIds. command_menu
 * builds entries whose ids must also appear in that table, or picking them does nothing. The
 * entries with an empty id and label fall between the groups.
 */
#include "shell/window_commands.h"

#include <string>
#include <utility>

#include "shell/texts.h"

namespace kx {
namespace {

// Ids not listed here get nullopt from menu_action. Every PageCommand id, the tab-1 to tab-9
// shortcuts included, is passed on to the page unchanged.
constexpr std::pair<std::string_view, MenuAction> kMenuIds[] = {
    {"new-tab", MenuAction::PageCommand},
    {"search", MenuAction::PageCommand},
    {"upload", MenuAction::PageCommand},
    {"close-tab", MenuAction::PageCommand},
    {"shortcuts", MenuAction::PageCommand},
    {"next-tab", MenuAction::PageCommand},
    {"prev-tab", MenuAction::PageCommand},
    {"tab-1", MenuAction::PageCommand},
    {"tab-2", MenuAction::PageCommand},
    {"tab-3", MenuAction::PageCommand},
    {"tab-4", MenuAction::PageCommand},
    {"tab-5", MenuAction::PageCommand},
    {"tab-6", MenuAction::PageCommand},
    {"tab-7", MenuAction::PageCommand},
    {"tab-8", MenuAction::PageCommand},
    {"tab-9", MenuAction::PageCommand},
    {"reload", MenuAction::Reload},
    {"zoom-in", MenuAction::ZoomIn},
    {"zoom-out", MenuAction::ZoomOut},
    {"zoom-reset", MenuAction::ZoomReset},
    {"print", MenuAction::Print},
    {"close-window", MenuAction::CloseWindow},
    {"help", MenuAction::Help},
    {"support", MenuAction::Support},
    {"settings", MenuAction::Settings},
    {"website", MenuAction::Website},
    {"check-updates", MenuAction::CheckUpdates},
};

}  // namespace

std::vector<host::MenuEntry> command_menu(bool offer_update_check) {
  const auto entry = [](std::string_view id, std::string_view label) {
    return host::MenuEntry{std::string(id), std::string(label)};
  };
  // Each non-empty id here has a row in kMenuIds. An id added here without a row there is shown in
  // the menu but does nothing when picked.
  std::vector<host::MenuEntry> menu = {
      entry("reload", texts::kMenuReload),
      entry("", ""),
      entry("zoom-in", texts::kMenuZoomIn),
      entry("zoom-out", texts::kMenuZoomOut),
      entry("zoom-reset", texts::kMenuZoomReset),
      entry("", ""),
      entry("print", texts::kMenuPrint),
      entry("", ""),
      entry("settings", texts::kMenuSettings),
      entry("shortcuts", texts::kMenuShortcuts),
      entry("help", texts::kMenuHelp),
      entry("support", texts::kMenuSupport),
      entry("website", texts::kMenuWebsite),
      entry("check-updates", texts::kMenuCheckUpdates),
      entry("", ""),
      entry("close-window", texts::kMenuClose),
  };
  // Only the one check-updates entry is removed. The separator before it stays, and still sits
  // between website and close-window.
  if (!offer_update_check)
    std::erase_if(menu, [](const auto& e) { return e.id == "check-updates"; });
  return menu;
}

std::optional<MenuAction> menu_action(std::string_view id) {
  // A linear scan in table order. An empty id, as a separator reports, matches no row.
  for (const auto& [known, action] : kMenuIds) {
    if (id == known) return action;
  }
  return std::nullopt;
}

}  // namespace kx
