#pragma once

// Printing a web view's page without a nested main loop: the print dialog is
// an ordinary window, and the job starts from its answer.

#include <webkit2/webkit2.h>

namespace kx::host::gtk {

// Shows the print dialog for `view`'s current page over `parent` and returns
// at once. Main thread.
void show_print_dialog(WebKitWebView* view, GtkWindow* parent);

}  // namespace kx::host::gtk
