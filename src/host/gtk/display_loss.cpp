#include "host/gtk/display_loss.h"

#include <X11/Xlib.h>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <wayland-client-core.h>

#include <cstdio>
#include <cstdlib>

namespace kx::host::gtk {
namespace {

// Returning hands over to the display's exit handler below; GDK's own handler
// would end the process with status 1 right here.
int on_io_error(Display*) {
  return 0;
}

void run_exit_work_and_end(void* data) {
  if (const auto* work = static_cast<const std::function<void()>*>(data); work && *work) {
    try {
      (*work)();
    } catch (...) {
    }
  }
  std::fflush(nullptr);
  std::_Exit(EXIT_SUCCESS);
}

void on_io_error_exit(Display*, void* data) {
  run_exit_work_and_end(data);
}

// GDK's Wayland source ends the process with status 1 when reading from a
// compositor that went away fails; this watch on the same socket runs first.
gboolean on_compositor_gone(gint, GIOCondition, gpointer data) {
  run_exit_work_and_end(data);
  return G_SOURCE_REMOVE;
}

}  // namespace

void end_cleanly_on_display_loss(GdkDisplay* display, const std::function<void()>* exit_work) {
  if (!display) return;
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    const int fd = wl_display_get_fd(gdk_wayland_display_get_wl_display(display));
    GSource* source = g_unix_fd_source_new(fd, GIOCondition(G_IO_HUP | G_IO_ERR));
    g_source_set_priority(source, G_PRIORITY_HIGH);
    g_source_set_callback(source, G_SOURCE_FUNC(on_compositor_gone),
                          const_cast<std::function<void()>*>(exit_work), nullptr);
    g_source_attach(source, nullptr);
    g_source_unref(source);
    return;
  }
#endif
  if (!GDK_IS_X11_DISPLAY(display)) return;
  XSetIOErrorHandler(on_io_error);
  XSetIOErrorExitHandler(gdk_x11_display_get_xdisplay(display), on_io_error_exit,
                         const_cast<std::function<void()>*>(exit_work));
}

}  // namespace kx::host::gtk
