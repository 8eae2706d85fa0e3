#pragma once

// The window-state service: remembers each window's size, position, maximised
// and full-screen state by label, from one run to the next.

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>

#include "host/host.h"
#include "host/rules/window_state.h"

namespace kx::host::gtk {

class WindowStateService {
 public:
  // Reads the file once; a missing, unreadable or malformed file is an empty record.
  WindowStateService(std::string path, WindowStateSet remember);
  ~WindowStateService();
  WindowStateService(const WindowStateService&) = delete;
  WindowStateService& operator=(const WindowStateService&) = delete;

  // Applies the remembered state of `label` to a window not yet shown, fitted
  // with its frame to the monitor it opens on (the minimum inner size
  // `min_size` too), and keeps its entry current while it lives. Call after the
  // default size is set.
  void attach(GtkWindow* window, const std::string& label, Size min_size,
              const FrameExtents& frame);

  // A page of `window` went into full screen (the Fullscreen API) or left it.
  // That full screen is the page's: while it lasts, the window is remembered
  // as it was before.
  void page_full_screen(GtkWindow* window, bool on);

  // Takes the current state of every attached window into the record.
  void capture_all();

  // capture_all(), then write().
  void save();

  // Writes the whole record atomically, as it stands. Failures are ignored.
  void write() const;

  // The file for `app_id` under the user's configuration folder.
  static std::string default_path(const std::string& app_id);

 private:
  struct Tracked;
  void capture(Tracked& t);
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer tracked);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer tracked);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer tracked);
  static void on_destroy(GtkWidget*, gpointer tracked);
  static gboolean commit_pending(gpointer tracked);

  std::string path_;
  WindowStateSet remember_;
  WindowStateRecord record_;
  std::map<GtkWindow*, std::unique_ptr<Tracked>> tracked_;
};

}  // namespace kx::host::gtk
