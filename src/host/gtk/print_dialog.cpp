#include "host/gtk/print_dialog.h"

#include <gtk/gtkunixprint.h>

#include "common/gobject_ptr.h"

// WebKit's own print dialog (webkit_print_operation_run_dialog) runs a nested
// main loop until the user answers, so every callback queued for the main
// thread would run inside it, and the caller would wait for a person. Instead
// the GTK print dialog is shown like any other window, and its answer hands the
// chosen printer, settings and page setup to a print operation that needs no
// dialog of its own.

namespace kx::host::gtk {
namespace {

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  // The view was kept alive for the dialog's lifetime.
  GObjectPtr<WebKitWebView> view(static_cast<WebKitWebView*>(data));
  auto* print_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
  if (response == GTK_RESPONSE_OK) {
    GObjectPtr<GtkPrintSettings> settings(gtk_print_unix_dialog_get_settings(print_dialog));
    if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(print_dialog))
      gtk_print_settings_set_printer(settings.get(), gtk_printer_get_name(printer));
    WebKitPrintOperation* operation = webkit_print_operation_new(view.get());
    webkit_print_operation_set_print_settings(operation, settings.get());
    webkit_print_operation_set_page_setup(operation,
                                          gtk_print_unix_dialog_get_page_setup(print_dialog));
    // The operation lives until the job is handed over or has failed.
    g_signal_connect(operation, "finished", G_CALLBACK(g_object_unref), nullptr);
    webkit_print_operation_print(operation);
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

void show_print_dialog(WebKitWebView* view, GtkWindow* parent) {
  GtkWidget* dialog = gtk_print_unix_dialog_new(nullptr, parent);
  gtk_print_unix_dialog_set_manual_capabilities(
      GTK_PRINT_UNIX_DIALOG(dialog),
      GtkPrintCapabilities(GTK_PRINT_CAPABILITY_GENERATE_PDF | GTK_PRINT_CAPABILITY_GENERATE_PS |
                           GTK_PRINT_CAPABILITY_COPIES | GTK_PRINT_CAPABILITY_COLLATE |
                           GTK_PRINT_CAPABILITY_REVERSE | GTK_PRINT_CAPABILITY_SCALE |
                           GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_NUMBER_UP));
  gtk_window_set_modal(GTK_WINDOW(dialog), FALSE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), g_object_ref(view));
  gtk_widget_show(dialog);
}

}  // namespace kx::host::gtk
