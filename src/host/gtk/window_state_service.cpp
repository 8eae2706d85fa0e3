#include "host/gtk/window_state_service.h"

#include <glib/gstdio.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "common/gobject_ptr.h"

namespace kx::host::gtk {
namespace {

constexpr char kFileName[] = ".window-state.json";

// A window manager reports a maximise as a resize first and the new state a
// moment later; a size only counts as the normal size once it has stood this long.
constexpr guint kSettleMs = 300;

constexpr GdkWindowState kNotNormal = GdkWindowState(
    GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_ICONIFIED);

GdkWindowState state_of(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
}

struct Monitors {
  std::vector<Rect> work_areas;
  std::size_t primary = 0;  // where a window without a place opens
};

Monitors monitors_of(GtkWindow* window) {
  Monitors out;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  const int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (monitor == primary) out.primary = out.work_areas.size();
    // Without panels or docks (or a window manager to say) the whole monitor.
    GdkRectangle r;
    gdk_monitor_get_workarea(monitor, &r);
    out.work_areas.push_back(Rect{r.x, r.y, r.width, r.height});
  }
  return out;
}

}  // namespace

struct WindowStateService::Tracked {
  WindowStateService* service = nullptr;
  GtkWindow* window = nullptr;
  std::string label;
  std::optional<Size> pending_size;
  std::optional<Point> pending_position;
  guint settle_source = 0;
  // A page is in full screen: the window's maximised and full-screen states
  // stay as they were before it, until the window has left full screen after
  // the page did (the window manager answers after the page has left).
  bool page_full_screen = false;
  bool page_left = false;
  // The window has just left maximised or full screen and its own size has not
  // come back yet: GTK still reports the size it had there. Until the next
  // configure the remembered size stays the one from before.
  bool size_stale = false;

  void cancel_pending() {
    if (settle_source) g_source_remove(settle_source);
    settle_source = 0;
    pending_size.reset();
    pending_position.reset();
  }
  ~Tracked() { cancel_pending(); }
};

WindowStateService::WindowStateService(std::string path, WindowStateSet remember)
    : path_(std::move(path)), remember_(remember) {
  gchar* text = nullptr;
  gsize length = 0;
  if (g_file_get_contents(path_.c_str(), &text, &length, nullptr)) {
    GCharPtr owned(text);
    record_ = parse_window_state(std::string_view(text, length));
  }
}

WindowStateService::~WindowStateService() {
  for (auto& [window, tracked] : tracked_)
    g_signal_handlers_disconnect_by_data(window, tracked.get());
}

std::string WindowStateService::default_path(const std::string& app_id) {
  GCharPtr path(g_build_filename(g_get_user_config_dir(), app_id.c_str(), kFileName, nullptr));
  return path.get();
}

void WindowStateService::attach(GtkWindow* window, const std::string& label, Size min_size,
                                const FrameExtents& frame) {
  WindowGeometry& entry = record_[label];
  entry = remembered(entry, remember_);
  Size size;
  gtk_window_get_default_size(window, &size.width, &size.height);
  if (entry.size) size = *entry.size;
  const Monitors monitors = monitors_of(window);
  const WindowFit fit =
      fit_to_monitors(min_size, size, entry.position, frame, monitors.work_areas, monitors.primary);
  if (fit.min_size.width > 0 || fit.min_size.height > 0) {
    GdkGeometry hints{};
    hints.min_width = fit.min_size.width;
    hints.min_height = fit.min_size.height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (fit.size.width > 0 && fit.size.height > 0) {
    gtk_window_set_default_size(window, fit.size.width, fit.size.height);
    entry.size = fit.size;
  }
  entry.position = fit.position;
  if (fit.position) gtk_window_move(window, fit.position->x, fit.position->y);
  if (entry.maximized) gtk_window_maximize(window);
  if (entry.fullscreen) gtk_window_fullscreen(window);

  auto tracked = std::make_unique<Tracked>();
  tracked->service = this;
  tracked->window = window;
  tracked->label = label;
  Tracked* t = tracked.get();
  tracked_[window] = std::move(tracked);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), t);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), t);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), t);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), t);
}

void WindowStateService::capture(Tracked& t) {
  WindowGeometry& entry = record_[t.label];
  const GdkWindowState state = state_of(t.window);
  if (!t.page_full_screen) {
    entry.maximized = state & GDK_WINDOW_STATE_MAXIMIZED;
    entry.fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
  }
  t.cancel_pending();
  if (state & kNotNormal) return;
  if (t.size_stale) return;
  if (!gtk_widget_get_realized(GTK_WIDGET(t.window))) return;
  int width = 0;
  int height = 0;
  gtk_window_get_size(t.window, &width, &height);
  if (width > 0 && height > 0) entry.size = Size{width, height};
  int x = 0;
  int y = 0;
  gtk_window_get_position(t.window, &x, &y);
  entry.position = Point{x, y};
}

gboolean WindowStateService::on_configure(GtkWidget*, GdkEvent*, gpointer data) {
  auto* t = static_cast<Tracked*>(data);
  if (state_of(t->window) & kNotNormal) return FALSE;
  t->size_stale = false;
  int width = 0;
  int height = 0;
  gtk_window_get_size(t->window, &width, &height);
  int x = 0;
  int y = 0;
  gtk_window_get_position(t->window, &x, &y);
  if (t->settle_source) g_source_remove(t->settle_source);
  t->pending_size = Size{width, height};
  t->pending_position = Point{x, y};
  t->settle_source = g_timeout_add(kSettleMs, commit_pending, t);
  return FALSE;
}

gboolean WindowStateService::commit_pending(gpointer data) {
  auto* t = static_cast<Tracked*>(data);
  t->settle_source = 0;
  // A page in full screen: the window manager's resize for it can settle before
  // its state says full screen, and is never the window's own size.
  if (!(state_of(t->window) & kNotNormal) && !t->page_full_screen) {
    WindowGeometry& entry = t->service->record_[t->label];
    if (t->pending_size && t->pending_size->width > 0 && t->pending_size->height > 0)
      entry.size = t->pending_size;
    if (t->pending_position) entry.position = t->pending_position;
  }
  t->pending_size.reset();
  t->pending_position.reset();
  return G_SOURCE_REMOVE;
}

gboolean WindowStateService::on_window_state(GtkWidget*, GdkEventWindowState* event,
                                             gpointer data) {
  auto* t = static_cast<Tracked*>(data);
  WindowGeometry& entry = t->service->record_[t->label];
  if (t->page_left && !(event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN))
    t->page_full_screen = t->page_left = false;
  if (!t->page_full_screen) {
    entry.maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
    entry.fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
  }
  // The resize that came with the change belongs to the new state.
  if (event->new_window_state & kNotNormal) t->cancel_pending();
  if ((event->changed_mask & kNotNormal) && !(event->new_window_state & kNotNormal))
    t->size_stale = true;
  return FALSE;
}

gboolean WindowStateService::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* t = static_cast<Tracked*>(data);
  t->service->capture(*t);
  return FALSE;
}

void WindowStateService::on_destroy(GtkWidget*, gpointer data) {
  auto* t = static_cast<Tracked*>(data);
  t->service->tracked_.erase(t->window);  // deletes t
}

void WindowStateService::page_full_screen(GtkWindow* window, bool on) {
  auto found = tracked_.find(window);
  if (found == tracked_.end()) return;
  Tracked& t = *found->second;
  if (on) {
    // What the window is now is what it was before the page: take it in
    // first, since the window manager's answer to the page comes later.
    if (!t.page_full_screen) capture(t);
    t.page_full_screen = true;
    t.page_left = false;
  } else if (t.page_full_screen) {
    t.page_left = true;
    if (!(state_of(t.window) & GDK_WINDOW_STATE_FULLSCREEN))
      t.page_full_screen = t.page_left = false;
  }
}

void WindowStateService::capture_all() {
  for (auto& [window, tracked] : tracked_) capture(*tracked);
}

void WindowStateService::save() {
  capture_all();
  write();
}

void WindowStateService::write() const {
  WindowStateRecord out;
  for (const auto& [label, g] : record_) out.emplace(label, remembered(g, remember_));
  const std::string text = serialize_window_state(out);

  GCharPtr dir(g_path_get_dirname(path_.c_str()));
  if (g_mkdir_with_parents(dir.get(), 0700) != 0) return;
  // Temporary file in the same folder, flushed to disk, renamed over the old
  // one: a crash mid-write leaves the previous file whole.
  g_file_set_contents_full(
      path_.c_str(), text.data(), gssize(text.size()),
      GFileSetContentsFlags(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE), 0666,
      nullptr);
}

}  // namespace kx::host::gtk
