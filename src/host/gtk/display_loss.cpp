#include "host/gtk/display_loss.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <cstdio>
#include <cstdlib>

namespace kx::host::gtk {
namespace {

// Returning hands over to the display's exit handler below; GDK's own handler
// would end the process with status 1 right here.
int on_io_error(Display*) {
  return 0;
}

void on_io_error_exit(Display*, void* data) {
  if (const auto* work = static_cast<const std::function<void()>*>(data); work && *work) {
    try {
      (*work)();
    } catch (...) {
    }
  }
  std::fflush(nullptr);
  std::_Exit(EXIT_SUCCESS);
}

}  // namespace

void end_cleanly_on_display_loss(GdkDisplay* display, const std::function<void()>* exit_work) {
  if (!display || !GDK_IS_X11_DISPLAY(display)) return;
  XSetIOErrorHandler(on_io_error);
  XSetIOErrorExitHandler(gdk_x11_display_get_xdisplay(display), on_io_error_exit,
                         const_cast<std::function<void()>*>(exit_work));
}

}  // namespace kx::host::gtk
