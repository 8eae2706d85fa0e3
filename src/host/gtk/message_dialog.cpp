#include "host/gtk/message_dialog.h"

#include <gtk/gtk.h>

#include <memory>
#include <utility>

namespace kx::host::gtk {
namespace {

// Response ids of our own, so that the window manager's close and Escape
// (GTK_RESPONSE_DELETE_EVENT) can never be taken for the accepting button.
constexpr gint kAccept = 1;
constexpr gint kDecline = 2;

using Answer = std::function<void(bool)>;

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Answer> answered(static_cast<Answer*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (*answered) (*answered)(response == kAccept);
}

}  // namespace

void show_message_dialog(const MessageDialog& d, std::function<void(bool)> answered) {
  // A secondary text without markup: what the caller wrote is shown as it is.
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GtkDialogFlags(0), GTK_MESSAGE_INFO,
                                             GTK_BUTTONS_NONE, "%s", d.text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), d.title.c_str());
  if (d.decline_label)
    gtk_dialog_add_button(GTK_DIALOG(dialog), d.decline_label->c_str(), kDecline);
  gtk_dialog_add_button(GTK_DIALOG(dialog), d.accept_label.c_str(), kAccept);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), kAccept);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  // Exactly one response is ever emitted before the dialog is destroyed.
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), new Answer(std::move(answered)));
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace kx::host::gtk
