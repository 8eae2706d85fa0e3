#include "host/gtk/about_dialog.h"

#include <gio/gio.h>

#include "common/gobject_ptr.h"

namespace kx::host::gtk {
namespace {

// The open about window of a parent window, kept on the parent.
constexpr const char* kOpenKey = "kx-about-dialog";

GObjectPtr<GdkPixbuf> logo_from_png(std::string_view png) {
  if (png.empty()) return nullptr;
  GObjectPtr<GInputStream> stream(
      g_memory_input_stream_new_from_data(png.data(), gssize(png.size()), nullptr));
  return GObjectPtr<GdkPixbuf>(gdk_pixbuf_new_from_stream(stream.get(), nullptr, nullptr));
}

void forget_dialog(GtkWidget*, gpointer parent) {
  g_object_set_data(G_OBJECT(parent), kOpenKey, nullptr);
}

}  // namespace

void show_about_dialog(GtkWindow* parent, const About& about) {
  if (auto* open = static_cast<GtkWindow*>(g_object_get_data(G_OBJECT(parent), kOpenKey))) {
    gtk_window_present(open);
    return;
  }
  GtkWidget* widget = gtk_about_dialog_new();
  auto* dialog = GTK_ABOUT_DIALOG(widget);
  gtk_about_dialog_set_program_name(dialog, about.program_name.c_str());
  gtk_about_dialog_set_version(dialog, about.version.c_str());
  gtk_about_dialog_set_comments(dialog, about.comments.c_str());
  gtk_about_dialog_set_website(dialog, about.website.c_str());
  gtk_about_dialog_set_website_label(dialog, about.website_label.c_str());
  gtk_about_dialog_set_copyright(dialog, about.copyright.c_str());
  gtk_about_dialog_set_license(dialog, about.licence.c_str());
  gtk_about_dialog_set_wrap_license(dialog, TRUE);
  // After the program name, which sets a title of GTK's own.
  gtk_window_set_title(GTK_WINDOW(widget), about.title.c_str());
  // Without a logo of its own the dialog shows a generic one: the mark is
  // what users know the program by.
  if (auto logo = logo_from_png(about.logo_png)) gtk_about_dialog_set_logo(dialog, logo.get());

  gtk_window_set_transient_for(GTK_WINDOW(widget), parent);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(widget), TRUE);
  // Close (and Escape) end it; the next request builds it again.
  g_signal_connect(widget, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  g_object_set_data(G_OBJECT(parent), kOpenKey, widget);
  g_signal_connect_object(widget, "destroy", G_CALLBACK(forget_dialog), parent, GConnectFlags(0));
  gtk_window_present(GTK_WINDOW(widget));
}

}  // namespace kx::host::gtk
