/*
 * Remembers each window's latest pointer press on its web view, so that a later move drag can give
 * the window manager that press's button, root position and time. track_button_presses must run
 * first; until a press arrives, start_move_drag does nothing.
 */
#include "host/gtk/drag.h"

namespace kx::host::gtk {
namespace {

constexpr const char* kPressKey = "kx-last-press";

struct Press {
  guint button = 0;
  gdouble x_root = 0;
  gdouble y_root = 0;
  guint32 time = GDK_CURRENT_TIME;
};

gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  // Only single presses are kept; the extra events of a double or triple click leave the stored
  // press as it was.
  if (event->type == GDK_BUTTON_PRESS) {
    *static_cast<Press*>(data) = {event->button, event->x_root, event->y_root, event->time};
  }
  return FALSE;  // the page gets the press as always
}

}  // namespace

void track_button_presses(const WebWindow& w) {
  auto* press = new Press{};
  g_object_set_data_full(G_OBJECT(w.window), kPressKey, press,
                         [](gpointer p) { delete static_cast<Press*>(p); });
  g_signal_connect(w.view, "button-press-event", G_CALLBACK(on_press), press);
}

void start_move_drag(const WebWindow& w) {
  const auto* press = static_cast<const Press*>(g_object_get_data(G_OBJECT(w.window), kPressKey));
  // Button 0 is the default from track_button_presses: no press was seen yet.
  if (!press || press->button == 0) return;
  gtk_window_begin_move_drag(w.window, int(press->button), int(press->x_root), int(press->y_root),
                             press->time);
}

}  // namespace kx::host::gtk
