#include "host/gtk/render_policy.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <gdk/gdkx.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/rules/gl_driver.h"

namespace kx::host::gtk {
namespace {

bool has_extension(const char* list, std::string_view name) {
  if (!list) return false;
  std::string_view rest(list);
  while (!rest.empty()) {
    const auto end = rest.find(' ');
    if (rest.substr(0, end) == name) return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

std::vector<std::string> dri_files() {
  std::vector<std::string> names;
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (!dir) return names;
  while (const char* name = g_dir_read_name(dir)) names.emplace_back(name);
  g_dir_close(dir);
  return names;
}

// The name of the GL driver that serves `display`, when EGL can tell it (Mesa
// can; other vendors' libraries do not say).
std::optional<std::string> gl_driver_name(GdkDisplay* display) {
  if (!display || !GDK_IS_X11_DISPLAY(display)) return std::nullopt;
  EGLDisplay egl =
      eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, gdk_x11_display_get_xdisplay(display), nullptr);
  if (egl == EGL_NO_DISPLAY) return std::nullopt;
  // EGL keeps one display per X connection: one that somebody else set up
  // already is theirs to end, not ours.
  const bool ours = eglQueryString(egl, EGL_VENDOR) == nullptr;
  if (ours && !eglInitialize(egl, nullptr, nullptr)) return std::nullopt;

  std::optional<std::string> name;
  if (has_extension(eglQueryString(egl, EGL_EXTENSIONS), "EGL_MESA_query_driver")) {
    const auto driver_name = reinterpret_cast<PFNEGLGETDISPLAYDRIVERNAMEPROC>(
        eglGetProcAddress("eglGetDisplayDriverName"));
    if (const char* found = driver_name ? driver_name(egl) : nullptr) name = found;
  }
  if (ours) eglTerminate(egl);
  return name;
}

}  // namespace

WebKitSettings* new_web_view_settings(GdkDisplay* display) {
  WebKitSettings* settings = webkit_settings_new();
  // WebKit's pop-up blocker would drop a new-window request made outside a
  // click before the shell is asked; the shell decides every one itself and
  // limits how many a page may make (web_policy.cpp).
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  // With a render node WebKit can draw on that device, so its policy stays.
  // Without one, Mesa can only draw in software; EGL tells whether Mesa is what
  // serves the display (another vendor's library may drive a card without one).
  if (draws_only_in_software(dri_files(), [display] { return gl_driver_name(display); })) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  return settings;
}

}  // namespace kx::host::gtk
