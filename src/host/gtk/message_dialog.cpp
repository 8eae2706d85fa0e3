#include "host/gtk/message_dialog.h"

#include <gtk/gtk.h>

#include <memory>
#include <utility>

namespace kx::host::gtk {
namespace {

// Response ids of our own for a question, so that the window manager's close
// and Escape (GTK_RESPONSE_DELETE_EVENT) can never be taken for the accepting
// button.
constexpr gint kAccept = 1;
constexpr gint kDecline = 2;

constexpr const char* kInformationIcon = "dialog-information";

using Answer = std::function<void(bool)>;

struct Pending {
  Answer answered;
  gint accept;  // the response that counts as accepting
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (pending->answered) pending->answered(response == pending->accept);
}

// GTK 3 no longer draws a message dialog's icon by itself: the icon goes
// before the text, and names the box in the window list.
void show_information_icon(GtkMessageDialog* dialog) {
  gtk_window_set_icon_name(GTK_WINDOW(dialog), kInformationIcon);
  GtkWidget* row = gtk_widget_get_parent(gtk_message_dialog_get_message_area(dialog));
  if (!GTK_IS_BOX(row)) return;
  GtkWidget* icon = gtk_image_new_from_icon_name(kInformationIcon, GTK_ICON_SIZE_DIALOG);
  gtk_widget_set_valign(icon, GTK_ALIGN_START);
  gtk_box_pack_start(GTK_BOX(row), icon, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(row), icon, 0);
  gtk_widget_show(icon);
}

}  // namespace

void show_message_dialog(const MessageDialog& d, std::function<void(bool)> answered) {
  // A message's OK button is GTK's own, in the desktop's language. The text is
  // shown as it is: no markup.
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GtkDialogFlags(0), GTK_MESSAGE_INFO,
                             d.choice ? GTK_BUTTONS_NONE : GTK_BUTTONS_OK, "%s", d.text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), d.title.c_str());
  show_information_icon(GTK_MESSAGE_DIALOG(dialog));
  gint accept = GTK_RESPONSE_OK;
  if (d.choice) {
    accept = kAccept;
    gtk_dialog_add_button(GTK_DIALOG(dialog), d.choice->decline.c_str(), kDecline);
    gtk_dialog_add_button(GTK_DIALOG(dialog), d.choice->accept.c_str(), kAccept);
    // A question may appear while the user is typing elsewhere: Enter must not
    // accept it for them.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), kDecline);
  }
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  // Exactly one response is ever emitted before the dialog is destroyed.
  auto* pending = new Pending{std::move(answered), accept};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace kx::host::gtk
