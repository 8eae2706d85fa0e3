#include "host/gtk/display_loss.h"

#include <X11/Xlib.h>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <poll.h>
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

// GDK's Wayland source ends the process with status 1 as soon as it finds the
// compositor gone, in its own prepare or check step. This source looks at the
// same socket first in both steps (sources are prepared and checked in order
// of priority, and it has the higher one).
struct CompositorWatch {
  GSource source;
  gpointer fd_tag;
  int fd;
  const std::function<void()>* work;
};

bool hung_up(int fd) {
  pollfd p{.fd = fd, .events = 0, .revents = 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

gboolean watch_prepare(GSource* source, gint* timeout) {
  auto* watch = reinterpret_cast<CompositorWatch*>(source);
  *timeout = -1;
  if (hung_up(watch->fd)) run_exit_work_and_end(const_cast<std::function<void()>*>(watch->work));
  return FALSE;
}

gboolean watch_check(GSource* source) {
  auto* watch = reinterpret_cast<CompositorWatch*>(source);
  if (g_source_query_unix_fd(source, watch->fd_tag) & (G_IO_HUP | G_IO_ERR))
    run_exit_work_and_end(const_cast<std::function<void()>*>(watch->work));
  return FALSE;
}

GSourceFuncs watch_funcs = {watch_prepare, watch_check, nullptr, nullptr, nullptr, nullptr};

}  // namespace

void end_cleanly_on_display_loss(GdkDisplay* display, const std::function<void()>* exit_work) {
  if (!display) return;
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    const int fd = wl_display_get_fd(gdk_wayland_display_get_wl_display(display));
    GSource* source = g_source_new(&watch_funcs, sizeof(CompositorWatch));
    auto* watch = reinterpret_cast<CompositorWatch*>(source);
    watch->fd = fd;
    watch->work = exit_work;
    watch->fd_tag = g_source_add_unix_fd(source, fd, GIOCondition(G_IO_HUP | G_IO_ERR));
    g_source_set_priority(source, G_PRIORITY_HIGH);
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
