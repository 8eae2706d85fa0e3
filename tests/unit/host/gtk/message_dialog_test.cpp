// The message boxes on a real GTK display (a private Xvfb): icon, owner,
// buttons, and which ways of answering count as accepting.

#include "host/gtk/message_dialog.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace kx::host::gtk {
namespace {

// Runs in the child before exec and asks the kernel to send SIGTERM to the child when the test
// process dies, so even a killed run leaves no Xvfb behind.
void die_with_parent(gpointer) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
}

class MessageDialogTest : public ::testing::Test {
 protected:
  // Zero until Xvfb has been spawned; TearDownTestSuite then has nothing to stop.
  static inline GPid xvfb_ = 0;

  // Starts one Xvfb for the whole suite. With "-displayfd 1", Xvfb writes its display number to
  // its stdout, which is the pipe in out. The display number is read up to the newline, so "99\n"
  // becomes DISPLAY ":99". DISPLAY and the other variables must be set before gtk_init_check,
  // because GTK opens the display there.
  static void SetUpTestSuite() {
    // Xvfb picks a free display number and writes it to the pipe.
    const char* argv[] = {"Xvfb",    "-displayfd", "1",          "-nolisten", "tcp",
                          "-screen", "0",          "800x600x24", nullptr};
    int out = -1;
    GError* error = nullptr;
    // G_SPAWN_DO_NOT_REAP_CHILD keeps xvfb_ a live pid until TearDownTestSuite kills it, reaps it
    // with waitpid and closes it.
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                  GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH |
                                              G_SPAWN_STDERR_TO_DEV_NULL),
                                  die_with_parent, nullptr, &xvfb_, nullptr, &out, nullptr,
                                  &error)) {
      std::string message = error->message;
      g_error_free(error);
      throw std::runtime_error("cannot start Xvfb: " + message);
    }
    std::string number;
    char c = 0;
    while (read(out, &c, 1) == 1 && c != '\n') number += c;
    close(out);
    g_setenv("DISPLAY", (":" + number).c_str(), TRUE);
    // Forces the X11 backend so GTK draws on the private Xvfb display and not on a Wayland session
    // it might otherwise pick; NO_AT_BRIDGE keeps GTK from connecting to the accessibility bus.
    g_setenv("GDK_BACKEND", "x11", TRUE);
    g_setenv("NO_AT_BRIDGE", "1", TRUE);
    if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("no display :" + number);
  }

  static void TearDownTestSuite() {
    if (xvfb_ <= 0) return;
    kill(xvfb_, SIGTERM);
    waitpid(xvfb_, nullptr, 0);
    g_spawn_close_pid(xvfb_);
  }

  // Shows the dialog and returns it; the answer lands in answer_.
  GtkDialog* show(const MessageDialog& d) {
    // The callback stores the answer in answer_. The dialog is then found among all toplevels by
    // its type, its visibility and the exact title, so answered dialogs that are no longer visible
    // do not match.
    show_message_dialog(d, [this](bool accepted) { answer_ = accepted; });
    GtkDialog* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* l = toplevels; l; l = l->next) {
      if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)) &&
          g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), d.title.c_str()) == 0) {
        found = GTK_DIALOG(l->data);
      }
    }
    g_list_free(toplevels);
    if (!found) throw std::runtime_error("no dialog titled " + d.title);
    return found;
  }

  static std::string label_of(GtkDialog* dialog, gint response) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response);
    // Returns an empty string when no button carries that response.
    return button ? gtk_button_get_label(GTK_BUTTON(button)) : "";
  }

  // How many buttons the button's row holds, the button included.
  static unsigned buttons_beside(GtkWidget* button) {
    GList* row = gtk_container_get_children(GTK_CONTAINER(gtk_widget_get_parent(button)));
    const unsigned n = g_list_length(row);
    g_list_free(row);
    return n;
  }

  // The icon shown before the text, if there is one.
  static std::string icon_of(GtkDialog* dialog) {
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    // The message area's parent is the row that also holds the icon, and the icon is expected as
    // the row's first child; if that child is not a visible image, the name stays empty.
    GList* row = gtk_container_get_children(GTK_CONTAINER(gtk_widget_get_parent(area)));
    std::string name;
    if (row && GTK_IS_IMAGE(row->data) && gtk_widget_get_visible(GTK_WIDGET(row->data))) {
      const gchar* icon = nullptr;
      gtk_image_get_icon_name(GTK_IMAGE(row->data), &icon, nullptr);
      name = icon ? icon : "";
    }
    g_list_free(row);
    return name;
  }

  static GtkMessageType type_of(GtkDialog* dialog) {
    GtkMessageType type = GTK_MESSAGE_OTHER;
    // If the property cannot be read, GTK_MESSAGE_OTHER stays, and the type assertions fail.
    g_object_get(dialog, "message-type", &type, nullptr);
    return type;
  }

  // Stays empty until the dialog's callback runs; the declining test resets it for each way of
  // answering.
  std::optional<bool> answer_;
};

// The markup and the blank line check that the text reaches the dialog unchanged, with markup off.
const MessageDialog kQuestion{
    .title = "Vraag",
    .text = "Eerste regel\n\nTweede <b>regel</b>",
    .choice = MessageDialog::Choice{.accept = "Nu herstarten", .decline = "Later"}};
// An empty choice asks for a message with a single OK button.
const MessageDialog kMessage{.title = "Bericht", .text = "Alleen OK", .choice = {}};

TEST_F(MessageDialogTest, AQuestionHasItsTwoButtonsAnInformationIconAndNoOwner) {
  GtkDialog* dialog = show(kQuestion);
  EXPECT_EQ(type_of(dialog), GTK_MESSAGE_INFO);
  EXPECT_EQ(icon_of(dialog), "dialog-information");
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), nullptr);
  gchar* text = nullptr;
  gboolean markup = TRUE;
  g_object_get(dialog, "text", &text, "use-markup", &markup, nullptr);
  EXPECT_STREQ(text, kQuestion.text.c_str());
  EXPECT_FALSE(markup);
  g_free(text);

  GtkWidget* later = nullptr;
  GtkWidget* now = nullptr;
  // Responses 1 and 2 are sorted by their labels, so the test does not depend on which response id
  // carries which button.
  for (gint response : {1, 2}) {
    GtkWidget* b = gtk_dialog_get_widget_for_response(dialog, response);
    ASSERT_NE(b, nullptr);
    (g_strcmp0(gtk_button_get_label(GTK_BUTTON(b)), "Later") == 0 ? later : now) = b;
  }
  ASSERT_NE(later, nullptr);
  ASSERT_NE(now, nullptr);
  // A count of 2 shows both buttons share one row.
  EXPECT_EQ(buttons_beside(later), 2u);
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(now)), "Nu herstarten");
  // Enter, pressed by someone typing elsewhere, picks "Later".
  EXPECT_TRUE(gtk_widget_has_default(later));

  // The answer is checked right after the click, so the callback must run within the click and not
  // later from the main loop.
  gtk_button_clicked(GTK_BUTTON(now));
  EXPECT_EQ(answer_, std::optional(true));
}

TEST_F(MessageDialogTest, EveryOtherWayOfAnsweringAQuestionCountsAsDeclining) {
  struct Way {
    const char* name;
    void (*answer)(GtkDialog*);
  };
  const Way ways[] = {
      {"the other button",
       [](GtkDialog* d) {
         gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(d, 2)));
       }},
      {"Escape", [](GtkDialog* d) { gtk_bindings_activate(G_OBJECT(d), GDK_KEY_Escape, {}); }},
      {"the window manager's close", [](GtkDialog* d) { gtk_window_close(GTK_WINDOW(d)); }},
  };
  for (const auto& way : ways) {
    // Without the reset, the previous way's false answer would end the wait loop at once.
    answer_.reset();
    GtkDialog* dialog = show(kQuestion);
    way.answer(dialog);
    // The window manager's close arrives as an event.
    const gint64 end = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    // Iterates the main context without blocking and sleeps 1 ms when nothing was pending; it
    // gives up after 20 seconds.
    while (!answer_ && g_get_monotonic_time() < end) {
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
    EXPECT_EQ(answer_, std::optional(false)) << way.name;
  }
}

TEST_F(MessageDialogTest, AMessageHasOneOkButtonInTheDesktopsOwnWords) {
  GtkDialog* dialog = show(kMessage);
  EXPECT_EQ(type_of(dialog), GTK_MESSAGE_INFO);
  EXPECT_EQ(icon_of(dialog), "dialog-information");
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), nullptr);
  // The OK button sits alone in its row.
  EXPECT_EQ(buttons_beside(gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_OK)), 1u);
  // GTK's stock label, translated by GTK into the desktop's language.
  EXPECT_EQ(label_of(dialog, GTK_RESPONSE_OK), "_OK");
  gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_OK)));
  EXPECT_EQ(answer_, std::optional(true));
}

}  // namespace
}  // namespace kx::host::gtk
