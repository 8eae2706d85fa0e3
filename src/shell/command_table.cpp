/*
 * Holds the window's commands as one static table and derives two things from it: the host's
 * command list and the lookup from a command id to its action. The table is built on first use and
 * lives for the process. Menu rows come first, ordered by menu_group 1 to 5, and keyboard-only
 * rows have an empty label and group 0. Both functions walk the table in order, so row order is
 * the order the host receives.
 */
#include "shell/command_table.h"

#include <string>

#include "shell/texts.h"

namespace kx::shell {

// A function-local static: it is initialised once, even when first called from several threads,
// and the returned reference stays valid for the whole process.
const std::vector<CommandRow>& command_table() {
  using A = MenuAction;
  // Symbols that one layout types with Shift and another without (plus on a
  // US or a German keyboard) are listed in both forms, and so are the keypad's
  // keys, which Shift turns into others with Num Lock on.
  static const std::vector<CommandRow> kTable = {
      {"reload", A::Reload, texts::kMenuReload, {"<Control>r", "F5"}, false, 1},
      {"zoom-in",
       A::ZoomIn,
       texts::kMenuZoomIn,
       {"<Control>plus", "<Control><Shift>plus", "<Control>equal", "<Control><Shift>equal",
        "<Control>KP_Add", "<Control><Shift>KP_Add"},
       true,
       2},
      {"zoom-out",
       A::ZoomOut,
       texts::kMenuZoomOut,
       {"<Control>minus", "<Control><Shift>minus", "<Control>KP_Subtract",
        "<Control><Shift>KP_Subtract"},
       true,
       2},
      {"zoom-reset",
       A::ZoomReset,
       texts::kMenuZoomReset,
       {"<Control>0", "<Control>KP_0", "<Control><Shift>KP_0"},
       false,
       2},
      {"print", A::Print, texts::kMenuPrint, {"<Control>p"}, false, 3},
      {"settings", A::Settings, texts::kMenuSettings, {"<Control>comma"}, false, 4},
      {"shortcuts",
       A::PageCommand,
       texts::kMenuShortcuts,
       {"<Control>slash", "<Control><Shift>slash", "<Control>question", "<Control><Shift>question"},
       false,
       4},
      {"help", A::Help, texts::kMenuHelp, {"F1"}, false, 4},
      {"support", A::Support, texts::kMenuSupport, {}, false, 4},
      {"website", A::Website, texts::kMenuWebsite, {}, false, 4},
      {"check-updates", A::CheckUpdates, texts::kMenuCheckUpdates, {}, false, 4},
      {"about", A::About, texts::kMenuAbout, {}, false, 4},
      {"close-window",
       A::CloseWindow,
       texts::kMenuClose,
       {"<Control>q", "<Control><Shift>w"},
       false,
       5},
      // The page's own commands, by keyboard only.
      {"new-tab", A::PageCommand, "", {"<Control>t"}, false, 0},
      {"search", A::PageCommand, "", {"<Control>k"}, false, 0},
      {"upload", A::PageCommand, "", {"<Control>u"}, false, 0},
      {"close-tab", A::PageCommand, "", {"<Control>w"}, false, 0},
      {"next-tab", A::PageCommand, "", {"<Control>Tab", "<Control>Page_Down"}, true, 0},
      {"prev-tab", A::PageCommand, "", {"<Control><Shift>Tab", "<Control>Page_Up"}, true, 0},
      {"tab-1", A::PageCommand, "", {"<Alt>1"}, false, 0},
      {"tab-2", A::PageCommand, "", {"<Alt>2"}, false, 0},
      {"tab-3", A::PageCommand, "", {"<Alt>3"}, false, 0},
      {"tab-4", A::PageCommand, "", {"<Alt>4"}, false, 0},
      {"tab-5", A::PageCommand, "", {"<Alt>5"}, false, 0},
      {"tab-6", A::PageCommand, "", {"<Alt>6"}, false, 0},
      {"tab-7", A::PageCommand, "", {"<Alt>7"}, false, 0},
      {"tab-8", A::PageCommand, "", {"<Alt>8"}, false, 0},
      {"tab-9", A::PageCommand, "", {"<Alt>9"}, false, 0},
  };
  return kTable;
}

std::vector<host::CommandEntry> command_entries(bool offer_update_check) {
  std::vector<host::CommandEntry> commands;
  for (const auto& row : command_table()) {
    // Skipping the row leaves the update check out of the host's list; it has no keys, so only its
    // menu item disappears.
    if (row.action == MenuAction::CheckUpdates && !offer_update_check) continue;
    // The views become owned strings here, so the host's entries carry their own copies of ids,
    // labels and keys.
    commands.push_back(host::CommandEntry{
        .id = std::string(row.id),
        .label = std::string(row.label),
        .accelerators = {row.accelerators.begin(), row.accelerators.end()},
        .repeats = row.repeats,
        .menu_group = row.menu_group,
    });
  }
  return commands;
}

std::optional<MenuAction> menu_action(std::string_view id) {
  for (const auto& row : command_table()) {
    // Linear search by exact bytes. Every id in the table is distinct, so the first match is the
    // only one, and an empty or unknown id yields nullopt.
    if (id == row.id) return row.action;
  }
  return std::nullopt;
}

}  // namespace kx::shell
