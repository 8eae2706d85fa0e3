/*
 * Handles what a page asks of the user (alert, confirm, prompt, leaving the page, print and HTTP
 * sign-in) with native GTK dialogs, or answers the engine at once without asking.
 * install_page_dialogs builds a Family of texts, app origin and announcements, which pop-ups share
 * through follow_page_dialogs. It registers a script message handler whose messages fill those
 * announcements, then connect hangs a ViewDialogs on the view and hooks its signals, whose
 * handlers find that state again through dialogs_of. A script or print request is shown only when
 * a matching announcement can be claimed and the user has not stopped the page; a committed load
 * resets both. Each open dialog keeps a reference to the engine's request in a heap record; the
 * response handler's destroy notifier frees it, and anything still unanswered is dismissed.
 */
#include "host/gtk/page_dialogs.h"

#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>

#include "common/gobject_ptr.h"
#include "host/gtk/invoke_bridge.h"
#include "host/gtk/print_dialog.h"
#include "host/gtk/user_script.h"
#include "host/rules/frame_navigation_rules.h"
#include "host/rules/page_dialog_rules.h"
#include "resources/kDialogAnnounce.h"
#include "resources/kDialogRelay.h"
#include "resources/kKeepOpen.h"

namespace kx::host::gtk {
namespace {

// kHandlerName must match the detail in the "script-message-received::korvexaDialog" signal
// connected in install_page_dialogs, or no announcement arrives.
constexpr const char* kViewKey = "kx-page-dialogs";
constexpr const char* kHandlerName = "korvexaDialog";
constexpr int kDialogWidth = 420;

// What a window and the pop-ups it opened share: they share a user content
// manager, and with it the announcements.
struct Family {
  // Shared by a window and its pop-ups. app_origin is the only origin whose sign-in requests may
  // reach the user, and announcements is filled by on_announced and claimed by on_script_dialog
  // and on_print.
  PageDialogTexts texts;
  std::string app_origin;
  DialogAnnouncements announcements;
};

// Per view: family is shared, but run (last_closed, stopped) belongs to this view alone and is
// reset on each committed load.
struct ViewDialogs {
  std::shared_ptr<Family> family;
  DialogRun run;
};

ViewDialogs* dialogs_of(WebKitWebView* view) {
  return static_cast<ViewDialogs*>(g_object_get_data(G_OBJECT(view), kViewKey));
}

// Monotonic microseconds to milliseconds, e.g. 2,500,000 µs gives 2500 ms, so a change of the wall
// clock cannot disturb the timing of announcements and runs.
std::chrono::milliseconds now() {
  return std::chrono::milliseconds(g_get_monotonic_time() / 1000);
}

GtkWindow* window_of(WebKitWebView* view) {
  // Before the view is packed into a window, the toplevel is the view or a container, and the
  // result is null.
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return GTK_IS_WINDOW(top) && gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
}

// Keys with Control pressed in a dialog that it does not use itself go to the
// window it belongs to, so the window's shortcuts (quitting among them) work
// while the dialog is open.
gboolean pass_shortcuts_on(GtkWidget*, GdkEventKey* event, gpointer parent) {
  // Connected after the dialog's own handlers, so only keys the dialog left unhandled get here;
  // the parent's result says whether the key was used.
  if (!(event->state & GDK_CONTROL_MASK)) return FALSE;
  return gtk_widget_event(GTK_WIDGET(parent), reinterpret_cast<GdkEvent*>(event));
}

// A dialog window of ours over `view`'s window: no modal grab, which would hold
// back the window's own close.
GtkWidget* new_dialog(WebKitWebView* view, const std::string& title) {
  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(dialog), kDialogWidth, -1);
  gtk_window_set_modal(GTK_WINDOW(dialog), FALSE);
  gtk_window_set_type_hint(GTK_WINDOW(dialog), GDK_WINDOW_TYPE_HINT_DIALOG);
  if (GtkWindow* parent = window_of(view)) {
    gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
    // Tied to parent through g_signal_connect_object, so the connection goes if the parent window
    // is destroyed first.
    g_signal_connect_object(dialog, "key-press-event", G_CALLBACK(pass_shortcuts_on), parent,
                            G_CONNECT_AFTER);
  } else {
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  }
  GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_container_set_border_width(GTK_CONTAINER(area), 12);
  gtk_box_set_spacing(GTK_BOX(area), 10);
  return dialog;
}

// Page text, shown as it is: no markup, wrapped, selectable.
GtkWidget* add_text(GtkWidget* dialog, const std::string& text) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
  gtk_label_set_selectable(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), label, FALSE, FALSE,
                     0);
  return label;
}

// --- Announcements -----------------------------------------------------------------

void on_announced(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  // data is a heap weak_ptr owned by the handler closure; it no longer locks once no view holds
  // the Family.
  auto* family = static_cast<std::weak_ptr<Family>*>(data);
  const std::shared_ptr<Family> f = family->lock();
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!f || !jsc_value_is_string(value)) return;
  GCharPtr text(jsc_value_to_string(value));
  // Parsing without exceptions gives a discarded value on bad text, which the is_object test turns
  // away, as it does any message without string "kind" and "message".
  const nlohmann::json message = nlohmann::json::parse(text.get(), nullptr, false);
  if (!message.is_object() || !message.contains("kind") || !message["kind"].is_string() ||
      !message.contains("message") || !message["message"].is_string()) {
    return;
  }
  // A kind name that dialog_kind_named does not know is dropped.
  if (auto kind = dialog_kind_named(message["kind"].get<std::string>())) {
    f->announcements.announce(*kind, message["message"].get<std::string>(), now());
  }
}

// --- Script dialogs ------------------------------------------------------------------

struct OpenScriptDialog {
  // Owned by the window's response closure and deleted when that handler is disconnected, at the
  // latest with the window.
  WebKitScriptDialog* dialog;  // a reference of ours until answered
  GWeakPtr<WebKitWebView> view;
  GtkWidget* entry = nullptr;
  GtkWidget* stop = nullptr;
  bool answered = false;

  // A dialog never answered (for instance when its window was destroyed with its parent) is closed
  // as dismissed, so the engine is not left waiting.
  ~OpenScriptDialog() {
    // Unanswered (its window went with the view's): dismissed.
    if (!answered) webkit_script_dialog_close(dialog);
    webkit_script_dialog_unref(dialog);
  }
};

// Runs at most once per dialog thanks to answered. It sets the result by type, closes the engine's
// dialog, then records the close time and the stop choice on the view's run if the view still
// lives.
void answer(OpenScriptDialog& open, bool accepted) {
  if (open.answered) return;
  open.answered = true;
  switch (webkit_script_dialog_get_dialog_type(open.dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(open.dialog, accepted);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // Declining a prompt hands the page null instead of the entry's text.
      webkit_script_dialog_prompt_set_text(
          open.dialog, accepted ? gtk_entry_get_text(GTK_ENTRY(open.entry)) : nullptr);
      break;
    default:
      break;
  }
  webkit_script_dialog_close(open.dialog);
  if (GObjectPtr<WebKitWebView> view = open.view.get()) {
    if (ViewDialogs* d = dialogs_of(view.get())) {
      d->run.last_closed = now();
      if (open.stop && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(open.stop))) {
        d->run.stopped = true;
      }
    }
  }
}

// Only OK accepts; Cancel, Escape or closing the window by its frame all dismiss.
void on_script_dialog_response(GtkDialog* window, gint response, gpointer data) {
  answer(*static_cast<OpenScriptDialog*>(data), response == GTK_RESPONSE_OK);
  // Destroying the window disconnects this handler, and its notifier deletes the OpenScriptDialog.
  gtk_widget_destroy(GTK_WIDGET(window));
}

// Before-unload has no DialogKind: it is never announced and so is never claimed.
std::optional<DialogKind> kind_of(WebKitScriptDialogType type) {
  switch (type) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      return DialogKind::Alert;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      return DialogKind::Confirm;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      return DialogKind::Prompt;
    default:
      return std::nullopt;
  }
}

void show_script_dialog(WebKitWebView* view, ViewDialogs& d, WebKitScriptDialog* dialog,
                        bool offer_stop) {
  const PageDialogTexts& t = d.family->texts;
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  const bool leaving = type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
  // The engine's dialog is referenced here so it outlives this signal emission; the destructor
  // drops the reference.
  auto* open = new OpenScriptDialog{.dialog = webkit_script_dialog_ref(dialog),
                                    .view = GWeakPtr<WebKitWebView>(view),
                                    .entry = nullptr,
                                    .stop = nullptr,
                                    .answered = false};
  GtkWidget* window = new_dialog(view, t.title);
  // The engine's text before leaving a page is its own, in English: ours instead.
  add_text(window, leaving ? t.leave_question : webkit_script_dialog_get_message(dialog));
  GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(window));
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    open->entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(open->entry),
                       webkit_script_dialog_prompt_get_default_text(dialog));
    gtk_entry_set_activates_default(GTK_ENTRY(open->entry), TRUE);
    gtk_box_pack_start(GTK_BOX(area), open->entry, FALSE, FALSE, 0);
  }
  if (offer_stop) {
    open->stop = gtk_check_button_new_with_mnemonic(t.stop_dialogs.c_str());
    gtk_box_pack_start(GTK_BOX(area), open->stop, FALSE, FALSE, 0);
  }
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT) {
    gtk_dialog_add_button(GTK_DIALOG(window), (leaving ? t.stay : t.cancel).c_str(),
                          GTK_RESPONSE_CANCEL);
  }
  gtk_dialog_add_button(GTK_DIALOG(window), (leaving ? t.leave : t.ok).c_str(), GTK_RESPONSE_OK);
  // Before leaving a page the default is to stay, so Enter alone never leaves.
  gtk_dialog_set_default_response(GTK_DIALOG(window),
                                  leaving ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_OK);
  g_signal_connect_data(
      window, "response", G_CALLBACK(on_script_dialog_response), open,
      [](gpointer p, GClosure*) { delete static_cast<OpenScriptDialog*>(p); }, GConnectFlags(0));
  gtk_widget_show_all(window);
  // The page's text may be selected, but the keyboard starts on the answer.
  gtk_widget_grab_focus(
      open->entry ? open->entry
                  : gtk_dialog_get_widget_for_response(
                        GTK_DIALOG(window), leaving ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_OK));
  gtk_window_present(GTK_WINDOW(window));
}

// Always returns TRUE so the engine never shows its own dialog. Alert, confirm and prompt need a
// claimed announcement and a page not stopped; before-unload needs only the latter; any other type
// is never shown.
gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
  ViewDialogs* d = dialogs_of(view);
  if (!d) return TRUE;
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  const std::chrono::milliseconds at = now();
  bool shown = !d->run.stopped;
  if (const std::optional<DialogKind> kind = kind_of(type)) {
    // Announced by a document of the top's origin, or nobody's to show.
    shown = d->family->announcements.claim(*kind, webkit_script_dialog_get_message(dialog), at) &&
            shown;
  } else if (type != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    shown = false;
  }
  if (!shown) {
    // Answered at once as if dismissed: false for confirm, null for prompt. A
    // page stopped by the user leaves without asking.
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM)
      webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
    // A stopped page's before-unload counts as confirmed, so the page is left without a question.
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
      webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
    }
    return TRUE;
  }
  // offers_stop decides from the run and the current time whether the stop check box appears.
  show_script_dialog(view, *d, dialog, offers_stop(d->run, at));
  return TRUE;
}

// Returning TRUE keeps the engine's own print handling from running; the print dialog opens only
// for a claimed announcement on a page not stopped.
gboolean on_print(WebKitWebView* view, WebKitPrintOperation*, gpointer) {
  ViewDialogs* d = dialogs_of(view);
  if (!d) return TRUE;
  // The page's own print(), announced: the print dialog, as from the menu.
  if (d->family->announcements.claim(DialogKind::Print, "", now()) && !d->run.stopped) {
    show_print_dialog(view, window_of(view));
  }
  return TRUE;
}

// A page loaded again may open dialogs again.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  // Only a committed load means a new document; other load events keep the run.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  if (ViewDialogs* d = dialogs_of(view)) {
    d->run = DialogRun{};
    d->family->announcements.forget_all();
  }
}

// --- Signing in ----------------------------------------------------------------------

struct OpenSignIn {
  // Owned like OpenScriptDialog; window is also kept so on_sign_in_cancelled can destroy it.
  WebKitAuthenticationRequest* request;  // a reference of ours
  GtkWidget* user = nullptr;
  GtkWidget* password = nullptr;
  GtkWidget* window = nullptr;
  bool answered = false;

  // Disconnecting the "cancelled" handler, whose data is this record, keeps the request from
  // calling into freed memory after the dialog is gone.
  ~OpenSignIn() {
    if (!answered) webkit_authentication_request_cancel(request);
    g_signal_handlers_disconnect_by_data(request, this);
    g_object_unref(request);
  }
};

void on_sign_in_response(GtkDialog* window, gint response, gpointer data) {
  auto* open = static_cast<OpenSignIn*>(data);
  if (!open->answered) {
    open->answered = true;
    if (response == GTK_RESPONSE_OK) {
      // The credential is kept only for this session.
      WebKitCredential* credential = webkit_credential_new(
          gtk_entry_get_text(GTK_ENTRY(open->user)), gtk_entry_get_text(GTK_ENTRY(open->password)),
          WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
      webkit_authentication_request_authenticate(open->request, credential);
      webkit_credential_free(credential);
    } else {
      webkit_authentication_request_cancel(open->request);
    }
  }
  gtk_widget_destroy(GTK_WIDGET(window));
}

// The engine gave up the request (the load was stopped): its question goes.
void on_sign_in_cancelled(WebKitAuthenticationRequest*, gpointer data) {
  auto* open = static_cast<OpenSignIn*>(data);
  // Marked answered so the destructor does not cancel the request a second time.
  if (open->answered) return;
  open->answered = true;
  gtk_widget_destroy(open->window);
}

// Only schemes answered by a user name and password; client certificates, PINs and any other
// scheme fall to false.
bool asks_for_a_password(WebKitAuthenticationRequest* request) {
  switch (webkit_authentication_request_get_scheme(request)) {
    case WEBKIT_AUTHENTICATION_SCHEME_DEFAULT:
    case WEBKIT_AUTHENTICATION_SCHEME_HTTP_BASIC:
    case WEBKIT_AUTHENTICATION_SCHEME_HTTP_DIGEST:
    case WEBKIT_AUTHENTICATION_SCHEME_NTLM:
      return true;
    default:
      return false;
  }
}

// Puts a right-aligned mnemonic label in column 0 and an expanding entry in column 1 of row `row`;
// visible false hides the typed text for the password.
GtkWidget* add_field(GtkWidget* grid, int row, const std::string& name, bool visible) {
  GtkWidget* label = gtk_label_new_with_mnemonic(name.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 1);
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_visibility(GTK_ENTRY(entry), visible);
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_widget_set_hexpand(entry, TRUE);
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), entry);
  gtk_grid_attach(GTK_GRID(grid), label, 0, row, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), entry, 1, row, 1, 1);
  return entry;
}

gboolean on_authenticate(WebKitWebView* view, WebKitAuthenticationRequest* request, gpointer) {
  ViewDialogs* d = dialogs_of(view);
  WebKitSecurityOrigin* origin = webkit_authentication_request_get_security_origin(request);
  // The request may have no origin; then origin_text is null and the request is cancelled below.
  GCharPtr origin_text(origin ? webkit_security_origin_to_string(origin) : nullptr);
  if (origin) webkit_security_origin_unref(origin);
  // Another site, a proxy, or a certificate or PIN question: nobody is asked.
  if (!d || !origin_text || webkit_authentication_request_is_for_proxy(request) ||
      !asks_for_a_password(request) ||
      !asks_credentials_for(origin_text.get(), d->family->app_origin)) {
    webkit_authentication_request_cancel(request);
    return TRUE;
  }
  const PageDialogTexts& t = d->family->texts;
  // Referenced for the record's lifetime, since the dialog outlives this signal emission.
  auto* open = new OpenSignIn{.request = WEBKIT_AUTHENTICATION_REQUEST(g_object_ref(request)),
                              .user = nullptr,
                              .password = nullptr,
                              .window = nullptr,
                              .answered = false};
  open->window = new_dialog(view, t.sign_in_title);
  // The origin the engine names, never the server's own words (its realm).
  add_text(open->window, std::string(origin_text.get()) + t.sign_in_after_origin);
  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
  open->user = add_field(grid, 0, t.user_name, true);
  open->password = add_field(grid, 1, t.password, false);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(open->window))), grid, FALSE,
                     FALSE, 0);
  gtk_dialog_add_button(GTK_DIALOG(open->window), t.cancel.c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(open->window), t.sign_in.c_str(), GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(open->window), GTK_RESPONSE_OK);
  g_signal_connect(request, "cancelled", G_CALLBACK(on_sign_in_cancelled), open);
  g_signal_connect_data(
      open->window, "response", G_CALLBACK(on_sign_in_response), open,
      [](gpointer p, GClosure*) { delete static_cast<OpenSignIn*>(p); }, GConnectFlags(0));
  gtk_widget_show_all(open->window);
  gtk_widget_grab_focus(open->user);
  gtk_window_present(GTK_WINDOW(open->window));
  return TRUE;
}

void connect(WebKitWebView* view, std::shared_ptr<Family> family) {
  // The ViewDialogs is freed with the view or when the key is replaced. The handlers get no user
  // data and find it through dialogs_of, and return early without it.
  g_object_set_data_full(G_OBJECT(view), kViewKey,
                         new ViewDialogs{.family = std::move(family), .run = {}},
                         [](gpointer p) { delete static_cast<ViewDialogs*>(p); });
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
  g_signal_connect(view, "print", G_CALLBACK(on_print), nullptr);
  g_signal_connect(view, "authenticate", G_CALLBACK(on_authenticate), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

}  // namespace

void install_page_dialogs(WebKitWebView* view, const PageDialogTexts& texts,
                          const std::string& app_origin) {
  // The views hold the Family through shared_ptr; the content manager's handler holds only a
  // weak_ptr, so the Family goes with the last view.
  auto family = std::make_shared<Family>(
      Family{.texts = texts, .app_origin = app_origin, .announcements = {}});
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  g_signal_connect_data(
      content, "script-message-received::korvexaDialog", G_CALLBACK(on_announced),
      new std::weak_ptr<Family>(family),
      [](gpointer p, GClosure*) { delete static_cast<std::weak_ptr<Family>*>(p); },
      GConnectFlags(0));
  // The handler is reachable from the kShellWorld script world; the announce script goes into
  // every frame, while the relay and keep-open scripts go into the top frame in kShellWorld.
  webkit_user_content_manager_register_script_message_handler_in_world(content, kHandlerName,
                                                                       kShellWorld);
  add_user_script(content, resources::kDialogAnnounce, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                  nullptr);
  add_user_script(content, resources::kDialogRelay, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                  kShellWorld);
  add_user_script(content, resources::kKeepOpen, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, kShellWorld);
  connect(view, std::move(family));
}

void follow_page_dialogs(WebKitWebView* popup, WebKitWebView* opener) {
  // The pop-up joins the opener's Family (texts, origin, announcements) with its own fresh run; an
  // opener without page dialogs leaves the pop-up without them.
  if (ViewDialogs* d = dialogs_of(opener)) connect(popup, d->family);
}

}  // namespace kx::host::gtk
