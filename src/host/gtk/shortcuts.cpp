#include "host/gtk/shortcuts.h"

#include <set>
#include <utility>

#include "host/rules/shortcut_rules.h"

namespace kx::host::gtk {
namespace {

struct Keys {
  std::vector<CommandEntry> commands;
  CommandSink on_command;
  // Keys down now: a press of a key already down is the keyboard's repeat
  // (GDK 3 does not mark repeats, X sends only presses while a key is held).
  std::set<guint16> held;
};

// The key's first-level keysym in the first layout group that gives a Latin
// character; 0 when none does.
std::uint32_t latin_keyval(GdkDisplay* display, guint16 keycode) {
  GdkKeymap* keymap = gdk_keymap_get_for_display(display);
  GdkKeymapKey* keys = nullptr;
  guint* keyvals = nullptr;
  gint n = 0;
  if (!gdk_keymap_get_entries_for_keycode(keymap, keycode, &keys, &keyvals, &n)) return 0;
  std::uint32_t found = 0;
  gint best_group = G_MAXINT;
  for (gint i = 0; i < n; ++i) {
    if (keys[i].level != 0 || keys[i].group >= best_group) continue;
    if (keyvals[i] >= 0x20 && keyvals[i] <= 0x7e) {
      found = keyvals[i];
      best_group = keys[i].group;
    }
  }
  g_free(keys);
  g_free(keyvals);
  return found;
}

gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer data) {
  auto* keys = static_cast<Keys*>(data);
  const bool repeat = !keys->held.insert(event->hardware_keycode).second;
  const auto state = event->state;
  const KeyPress key{
      .keyval = event->keyval,
      .latin_keyval = latin_keyval(gtk_widget_get_display(widget), event->hardware_keycode),
      .keycode = event->hardware_keycode,
      .ctrl = (state & GDK_CONTROL_MASK) != 0,
      .shift = (state & GDK_SHIFT_MASK) != 0,
      .alt = (state & GDK_MOD1_MASK) != 0,
      .super = (state & (GDK_MOD4_MASK | GDK_SUPER_MASK | GDK_HYPER_MASK)) != 0,
  };
  const CommandEntry* command = shortcut_command(key, keys->commands);
  if (!command) return FALSE;
  // A held shortcut that must not repeat is still kept from the page.
  if (!repeat || command->repeats) keys->on_command(command->id);
  return TRUE;
}

gboolean on_key_release(GtkWidget*, GdkEventKey* event, gpointer data) {
  static_cast<Keys*>(data)->held.erase(event->hardware_keycode);
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEventFocus*, gpointer data) {
  // Releases made elsewhere never reach this window.
  static_cast<Keys*>(data)->held.clear();
  return FALSE;
}

}  // namespace

void install_shortcuts(const WebWindow& w, std::vector<CommandEntry> commands,
                       CommandSink on_command) {
  auto* keys = new Keys{std::move(commands), std::move(on_command), {}};
  g_object_set_data_full(G_OBJECT(w.window), "kx-shortcuts", keys,
                         [](gpointer p) { delete static_cast<Keys*>(p); });
  // On the window, ahead of its default handler, so a shortcut is taken before
  // the focused web view or the window's own mnemonics see the key.
  g_signal_connect(w.window, "key-press-event", G_CALLBACK(on_key_press), keys);
  g_signal_connect(w.window, "key-release-event", G_CALLBACK(on_key_release), keys);
  g_signal_connect(w.window, "focus-out-event", G_CALLBACK(on_focus_out), keys);
}

}  // namespace kx::host::gtk
