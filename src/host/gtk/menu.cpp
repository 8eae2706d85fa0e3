/*
 * Builds the window's command menu inside the web view's context menu. install_menu keeps the
 * commands with a nonzero menu group in a Menu attached to the view, makes one action per command
 * whose activation reports the command id to the sink, and connects the context-menu signal. Each
 * time the menu opens, on_context_menu removes the view's reload and stop items, appends the
 * commands with separators between groups, and queues show_shortcuts, which matches the built
 * items by label and writes each command's first accelerator onto them.
 */
#include "host/gtk/menu.h"

#include <string>
#include <utility>

#include "common/gobject_ptr.h"

namespace kx::host::gtk {
namespace {

constexpr const char* kActionPrefix = "kx-";
// show_shortcuts finds the Menu from the view alone through this key, and finds nothing once the
// view's data has been freed.
constexpr const char* kMenuKey = "kx-command-menu";

struct Menu {
  std::vector<CommandEntry> entries;  // the commands in the menu, in its order
  CommandSink on_command;
  GObjectPtr<GSimpleActionGroup> actions{g_simple_action_group_new()};
};

// User data of one action's activate handler; the closure notify deletes it when the handler is
// disconnected.
struct Item {
  Menu* menu;
  std::string id;
};

void on_activate(GSimpleAction*, GVariant*, gpointer data) {
  const auto* item = static_cast<Item*>(data);
  item->menu->on_command(item->id);
}

std::string action_name(const std::string& id) {
  return kActionPrefix + id;
}

// The web view's own reload and stop go around the shell's reload, which first
// checks the connection; the menu's reload replaces them.
void remove_plain_reload(WebKitContextMenu* menu) {
  for (const auto stock : {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, WEBKIT_CONTEXT_MENU_ACTION_STOP}) {
    for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
      auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
      if (webkit_context_menu_item_get_stock_action(item) == stock) {
        webkit_context_menu_remove(menu, item);
        // Removing an item changes the list being walked, so the walk stops at the first match,
        // and only one item is removed per stock action.
        break;
      }
    }
  }
}

// The web view's menu items take no accelerator, so the shortcut is put on the
// item once the view has built its menu: by label, on the items this window's
// menu added.
gboolean show_shortcuts(gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  const auto* menu = static_cast<const Menu*>(g_object_get_data(G_OBJECT(view), kMenuKey));
  if (!menu) return G_SOURCE_REMOVE;
  for (GList* m = gtk_menu_get_for_attach_widget(GTK_WIDGET(view)); m; m = m->next) {
    GList* items = gtk_container_get_children(GTK_CONTAINER(m->data));
    for (GList* i = items; i; i = i->next) {
      if (!GTK_IS_MENU_ITEM(i->data)) continue;
      if (!g_object_class_find_property(G_OBJECT_GET_CLASS(i->data), "accel")) continue;
      const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(i->data));
      if (!label) continue;
      for (const auto& e : menu->entries) {
        // Matching is by label text. Any item whose label equals an entry's label gets that
        // entry's accelerator, and when two entries share a label, the later entry's accelerator
        // is the one left set.
        if (e.label != label || e.accelerators.empty()) continue;
        g_object_set(i->data, "accel", e.accelerators.front().c_str(), nullptr);
      }
    }
    g_list_free(items);
  }
  return G_SOURCE_REMOVE;
}

gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* context_menu, GdkEvent*,
                         WebKitHitTestResult*, gpointer data) {
  auto* menu = static_cast<Menu*>(data);
  remove_plain_reload(context_menu);
  const guint own_items = webkit_context_menu_get_n_items(context_menu);
  // A separator goes before the first command only if the view's own items remain, and another
  // goes wherever the group changes. For example, groups 1,1,2 after three view items give a
  // separator, two items, a separator, then one item.
  bool separate = own_items > 0;
  int group = menu->entries.empty() ? 0 : menu->entries.front().menu_group;
  for (const auto& e : menu->entries) {
    if (e.menu_group != group) {
      separate = true;
      group = e.menu_group;
    }
    GAction* action =
        g_action_map_lookup_action(G_ACTION_MAP(menu->actions.get()), action_name(e.id).c_str());
    if (!action) continue;
    // The item count check keeps a separator from opening a menu that is otherwise empty.
    if (separate && webkit_context_menu_get_n_items(context_menu) > 0) {
      webkit_context_menu_append(context_menu, webkit_context_menu_item_new_separator());
    }
    separate = false;
    webkit_context_menu_append(
        context_menu, webkit_context_menu_item_new_from_gaction(action, e.label.c_str(), nullptr));
  }
  // The view builds its GTK menu only after this handler returns, so the shortcuts are set from an
  // idle source. The reference keeps the view alive until that source runs and is dropped with it.
  g_idle_add_full(G_PRIORITY_HIGH_IDLE, show_shortcuts, g_object_ref(view), g_object_unref);
  // Returning FALSE lets the view go on and show the edited menu.
  return FALSE;
}

}  // namespace

void install_menu(const WebWindow& w, const std::vector<CommandEntry>& commands,
                  CommandSink on_command) {
  install_shortcuts(w, commands, on_command);
  std::vector<CommandEntry> in_menu;
  for (const auto& c : commands) {
    // Menu group 0 marks a command reached by its shortcut only.
    if (c.menu_group != 0) in_menu.push_back(c);
  }
  if (in_menu.empty()) return;
  auto* m = new Menu{std::move(in_menu), std::move(on_command)};
  // The view owns the Menu and deletes it with its data; the actions' handler data point into it.
  g_object_set_data_full(G_OBJECT(w.view), kMenuKey, m,
                         [](gpointer p) { delete static_cast<Menu*>(p); });
  for (const auto& e : m->entries) {
    const std::string name = action_name(e.id);
    GObjectPtr<GSimpleAction> action(g_simple_action_new(name.c_str(), nullptr));
    g_signal_connect_data(
        action.get(), "activate", G_CALLBACK(on_activate), new Item{m, e.id},
        [](gpointer data, GClosure*) { delete static_cast<Item*>(data); }, GConnectFlags(0));
    g_action_map_add_action(G_ACTION_MAP(m->actions.get()), G_ACTION(action.get()));
  }
  g_signal_connect(w.view, "context-menu", G_CALLBACK(on_context_menu), m);
}

}  // namespace kx::host::gtk
