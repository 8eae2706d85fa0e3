#include "host/gtk/web_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <string>

#include "common/gobject_ptr.h"
#include "host/builtin_page_address.h"
#include "url/url.h"

namespace kx::host::gtk {
namespace {

// A window manager that offers to tell the frame answers within a round trip;
// this only bounds the wait for one that offers and never answers.
constexpr guint kFrameAnswerMs = 1000;

bool shows_builtin_page(const char* uri) {
  if (!uri) return false;
  auto u = url::parse(uri);
  return u && is_builtin_page(*u);
}

// Where a page paints no background the view shows its own colour: the
// window's on the built-in pages, so nothing light shows before the splash
// page has painted (nor behind the offline page), and the web's white on
// every other page.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer builtin) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  static constexpr GdkRGBA kWhite{1, 1, 1, 1};
  webkit_web_view_set_background_color(view, shows_builtin_page(webkit_web_view_get_uri(view))
                                                 ? static_cast<GdkRGBA*>(builtin)
                                                 : &kWhite);
}

// The X server fills a window with its background from the moment it is
// mapped, before the toolkit has drawn anything; GTK leaves it unset, which
// shows black (or what lay there before) where no compositor waits for the
// first frame.
void on_realize(GtkWidget* window, gpointer colour) {
  GdkWindow* gdk = gtk_widget_get_window(window);
  if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return;
  GdkVisual* visual = gdk_window_get_visual(gdk);
  if (gdk_visual_get_visual_type(visual) != GDK_VISUAL_TRUE_COLOR) return;
  const auto* rgba = static_cast<const GdkRGBA*>(colour);
  unsigned long pixel = 0;
  unsigned long colour_bits = 0;
  const auto add = [&](double value, guint32 mask, int shift, int precision) {
    pixel |= (static_cast<unsigned long>(value * ((1ul << precision) - 1) + 0.5) << shift) & mask;
    colour_bits |= mask;
  };
  guint32 mask = 0;
  int shift = 0;
  int precision = 0;
  gdk_visual_get_red_pixel_details(visual, &mask, &shift, &precision);
  add(rgba->red, mask, shift, precision);
  gdk_visual_get_green_pixel_details(visual, &mask, &shift, &precision);
  add(rgba->green, mask, shift, precision);
  gdk_visual_get_blue_pixel_details(visual, &mask, &shift, &precision);
  add(rgba->blue, mask, shift, precision);
  // Any bits left over are alpha (a 32-bit visual): opaque.
  const int depth = gdk_visual_get_depth(visual);
  if (depth < int(sizeof(unsigned long) * 8)) pixel |= ((1ul << depth) - 1) & ~colour_bits;
  XSetWindowBackground(gdk_x11_display_get_xdisplay(gdk_window_get_display(gdk)),
                       gdk_x11_window_get_xid(gdk), pixel);
}

void free_rgba(gpointer data, GClosure*) {
  gdk_rgba_free(static_cast<GdkRGBA*>(data));
}

void set_background(GtkWindow* window, WebKitWebView* view, const std::string& colour) {
  GdkRGBA rgba;
  if (colour.empty() || !gdk_rgba_parse(&rgba, colour.c_str())) return;
  // The window's own background shows from its first frame until the view
  // has drawn; written back from the parsed value, so only a colour gets in.
  GCharPtr text(gdk_rgba_to_string(&rgba));
  const std::string css = std::string("window { background-color: ") + text.get() + "; }";
  GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
  if (gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr)) {
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                   GTK_STYLE_PROVIDER(provider.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  g_signal_connect_data(window, "realize", G_CALLBACK(on_realize), gdk_rgba_copy(&rgba), free_rgba,
                        G_CONNECT_AFTER);
  webkit_web_view_set_background_color(view, &rgba);
  g_signal_connect_data(view, "load-changed", G_CALLBACK(on_load_changed), gdk_rgba_copy(&rgba),
                        free_rgba, GConnectFlags(0));
}

// --- The frame ---------------------------------------------------------------

struct FrameRequest {
  GtkWindow* window = nullptr;
  std::function<void(const FrameExtents&)> done;
  guint timeout = 0;
  gulong on_property = 0;
  gulong on_destroy = 0;
};

int to_logical(long device, int scale) {
  if (device <= 0 || device > 4096) return 0;
  return int((device + scale - 1) / scale);
}

// The window's _NET_FRAME_EXTENTS (left, right, top, bottom), in the window's
// logical pixels; none while the window manager has not set it.
FrameExtents frame_extents_of(GdkWindow* gdk) {
  Display* display = gdk_x11_display_get_xdisplay(gdk_window_get_display(gdk));
  const Atom name =
      gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(gdk), "_NET_FRAME_EXTENTS");
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  FrameExtents frame;
  if (XGetWindowProperty(display, gdk_x11_window_get_xid(gdk), name, 0, 4, False, XA_CARDINAL,
                         &type, &format, &count, &after, &data) == Success &&
      type == XA_CARDINAL && format == 32 && count == 4) {
    // Format 32 comes as longs, whatever their size.
    const auto* v = reinterpret_cast<const long*>(data);
    const int scale = std::max(1, gdk_window_get_scale_factor(gdk));
    frame = FrameExtents{to_logical(v[0], scale), to_logical(v[1], scale), to_logical(v[2], scale),
                         to_logical(v[3], scale)};
  }
  if (data) XFree(data);
  return frame;
}

// Ends the request; `done` runs only while the window lives on.
void finish(FrameRequest* request, bool window_lives) {
  if (request->timeout) g_source_remove(request->timeout);
  g_signal_handler_disconnect(request->window, request->on_property);
  g_signal_handler_disconnect(request->window, request->on_destroy);
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(request->window));
  const FrameExtents frame = window_lives && gdk ? frame_extents_of(gdk) : FrameExtents{};
  auto done = std::move(request->done);
  delete request;
  if (window_lives) done(frame);
}

gboolean on_property(GtkWidget*, GdkEventProperty* event, gpointer data) {
  if (event->atom == gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"))
    finish(static_cast<FrameRequest*>(data), true);
  return FALSE;
}

// Where GTK draws the window's decorations itself (Wayland), its title bar is
// part of the window the compositor places, yet not of the size the window is
// given: it counts as frame. Its shadow lies outside the window and does not.
int own_title_bar_height(GtkWindow* window) {
  gtk_widget_realize(GTK_WIDGET(window));
  int height = 0;
  // The title bar is one of the window's own children, seen only with them.
  gtk_container_forall(
      GTK_CONTAINER(window),
      +[](GtkWidget* child, gpointer data) {
        if (!gtk_widget_get_visible(child) ||
            !gtk_style_context_has_class(gtk_widget_get_style_context(child), "titlebar"))
          return;
        int natural = 0;
        gtk_widget_get_preferred_height(child, nullptr, &natural);
        *static_cast<int*>(data) = std::max(*static_cast<int*>(data), natural);
      },
      &height);
  return height;
}

}  // namespace

WebWindow create_web_window(GtkApplication* app, WebKitWebContext* context,
                            WebKitSettings* settings, const WindowSetup& spec) {
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  if (!spec.init_script.empty()) {
    // Top frame only: frames the page embeds, whoever serves them, never see it.
    WebKitUserScript* script =
        webkit_user_script_new(spec.init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), script);
    webkit_user_script_unref(script);
  }

  // Views opened from this one take its settings with them.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content.get(), "settings",
                                            settings, nullptr));
  auto* window = GTK_WINDOW(gtk_application_window_new(app));
  gtk_window_set_title(window, spec.title.c_str());
  // The sizes are the web view's: without a client-side title bar GTK's
  // default size and size hints describe the content area.
  gtk_window_set_default_size(window, spec.width, spec.height);
  if (spec.min_width > 0 || spec.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = spec.min_width;
    hints.min_height = spec.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  set_background(window, view, spec.background);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
  return WebWindow{window, view};
}

void measure_frame(GtkWindow* window, std::function<void(const FrameExtents&)> done) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  if (!GDK_IS_X11_DISPLAY(display)) {
    done(FrameExtents{.top = own_title_bar_height(window)});
    return;
  }
  if (!gdk_x11_screen_supports_net_wm_hint(
          screen, gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS"))) {
    done(FrameExtents{});
    return;
  }
  gtk_widget_add_events(GTK_WIDGET(window), GDK_PROPERTY_CHANGE_MASK);
  gtk_widget_realize(GTK_WIDGET(window));
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));

  auto* request = new FrameRequest{window, std::move(done)};
  request->on_property =
      g_signal_connect(window, "property-notify-event", G_CALLBACK(on_property), request);
  request->on_destroy =
      g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         finish(static_cast<FrameRequest*>(data), false);
                       }),
                       request);
  request->timeout = g_timeout_add(
      kFrameAnswerMs,
      [](gpointer data) {
        auto* r = static_cast<FrameRequest*>(data);
        r->timeout = 0;
        finish(r, true);
        return G_SOURCE_REMOVE;
      },
      request);

  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = gdk_x11_window_get_xid(gdk);
  event.xclient.message_type =
      gdk_x11_get_xatom_by_name_for_display(display, "_NET_REQUEST_FRAME_EXTENTS");
  event.xclient.format = 32;
  const Window root = gdk_x11_window_get_xid(gdk_screen_get_root_window(screen));
  XSendEvent(xdisplay, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(xdisplay);
}

}  // namespace kx::host::gtk
