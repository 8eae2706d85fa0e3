/*
 * Keeps the window's plain icon on the window under kIconKey and redraws it with a badge for
 * non-zero counts. The same counts, and a progress value, go out as launcher-entry Update signals
 * on the session bus. set_window_icon must run first for show_badge to draw anything, but the bus
 * announcement goes out either way.
 */
#include "host/gtk/badge.h"

#include <gio/gio.h>

#include <algorithm>

#include "common/gobject_ptr.h"

namespace kx::host::gtk {
namespace {

constexpr const char* kIconKey = "kx-window-icon";
constexpr const char* kLauncherPath = "/nl/korvexa/desktop/launcher";
constexpr const char* kLauncherInterface = "com.canonical.Unity.LauncherEntry";

// Returns a new reference the caller owns, or null for an empty or undecodable image; the stream
// is released once decoded.
GdkPixbuf* pixbuf_from_png(std::string_view png) {
  if (png.empty()) return nullptr;
  GObjectPtr<GInputStream> stream(
      g_memory_input_stream_new_from_data(png.data(), gssize(png.size()), nullptr));
  return gdk_pixbuf_new_from_stream(stream.get(), nullptr, nullptr);
}

// The badge covers about two fifths of the icon's width, whatever its size.
GdkPixbuf* badged(GdkPixbuf* icon, GdkPixbuf* badge) {
  const int w = gdk_pixbuf_get_width(icon);
  const int h = gdk_pixbuf_get_height(icon);
  // Example: a 64×48 icon gives min 48 and 48*2/5 = 19, so the badge fills the 19-pixel square at
  // (45, 29). max keeps the side at least one pixel for tiny icons.
  const int side = std::max(1, std::min(w, h) * 2 / 5);
  GdkPixbuf* out = gdk_pixbuf_copy(icon);
  if (!gdk_pixbuf_get_has_alpha(out)) {
    GdkPixbuf* with_alpha = gdk_pixbuf_add_alpha(out, FALSE, 0, 0, 0);
    g_object_unref(out);
    out = with_alpha;
  }
  // The scale comes from the badge's width alone and is used on both axes.
  const double scale = double(side) / gdk_pixbuf_get_width(badge);
  gdk_pixbuf_composite(badge, out, w - side, h - side, side, side, w - side, h - side, scale, scale,
                       GDK_INTERP_BILINEAR, 255);
  return out;
}

// Sends the launcher entry's properties in `props` (consumed).
void announce(GDBusConnection* bus, const std::string& app_id, GVariantBuilder* props) {
  const std::string uri = "application://" + app_id + ".desktop";
  // A signal is sent, never answered: nothing here waits for the dock.
  g_dbus_connection_emit_signal(bus, nullptr, kLauncherPath, kLauncherInterface, "Update",
                                g_variant_new("(sa{sv})", uri.c_str(), props), nullptr);
}

void announce_count(GDBusConnection* bus, std::uint32_t count, const std::string& app_id) {
  if (!bus) return;  // no session bus: nobody to tell
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&props, "{sv}", "count", g_variant_new_int64(gint64(count)));
  g_variant_builder_add(&props, "{sv}", "count-visible", g_variant_new_boolean(count > 0));
  announce(bus, app_id, &props);
}

}  // namespace

void announce_progress(GDBusConnection* bus, const std::string& app_id,
                       std::optional<double> progress) {
  if (!bus) return;
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  // An empty progress is sent as 0 with progress-visible false. Values outside 0 to 1 are clamped,
  // so 1.7 goes out as 1.0.
  g_variant_builder_add(&props, "{sv}", "progress",
                        g_variant_new_double(std::clamp(progress.value_or(0.0), 0.0, 1.0)));
  g_variant_builder_add(&props, "{sv}", "progress-visible",
                        g_variant_new_boolean(progress.has_value()));
  announce(bus, app_id, &props);
}

void set_window_icon(GtkWindow* window, std::string_view png) {
  GdkPixbuf* icon = pixbuf_from_png(png);
  if (!icon) return;
  // The window holds the plain icon and unrefs it when the data is replaced or the window is
  // finalised, so it stays the ground for each later badge.
  g_object_set_data_full(G_OBJECT(window), kIconKey, icon, g_object_unref);
  gtk_window_set_icon(window, icon);
}

void show_badge(GtkWindow* window, std::uint32_t count, std::string_view badge_png,
                GDBusConnection* bus, const std::string& app_id) {
  // Announced before the icon checks, so docks learn the count even when no icon was set or the
  // badge fails to decode.
  announce_count(bus, count, app_id);
  auto* icon = static_cast<GdkPixbuf*>(g_object_get_data(G_OBJECT(window), kIconKey));
  if (!icon) return;
  if (count == 0) {
    gtk_window_set_icon(window, icon);
    return;
  }
  GObjectPtr<GdkPixbuf> badge(pixbuf_from_png(badge_png));
  if (!badge) return;
  GObjectPtr<GdkPixbuf> drawn(badged(icon, badge.get()));
  gtk_window_set_icon(window, drawn.get());
}

}  // namespace kx::host::gtk
