#pragma once

// The dialogs a page may open in a window: JavaScript's alert, confirm and
// prompt, a page's print(), and the sign-in question of HTTP authentication.
//
// Only the documents of the top document's origin get dialogs (see
// host/page_dialog_rules.h); they show under a title of ours, never an address,
// and a run of them offers to stop them until the page loads again. Only the
// application's origin may ask the user to sign in. Every dialog is an ordinary
// window of its own: none holds up the main loop, the window's close or the
// shell's quit. Scripts cannot close the window (resources/keep_open.js).

#include <webkit2/webkit2.h>

#include <string>

#include "host/application.h"

namespace kx::host::gtk {

// Arms `view`, a window's web view, and its user content manager (main thread).
// `app_origin` is the origin text of the application.
void install_page_dialogs(WebKitWebView* view, const PageDialogTexts& texts,
                          const std::string& app_origin);

// Arms a pop-up that `opener` opened as it is armed.
void follow_page_dialogs(WebKitWebView* popup, WebKitWebView* opener);

}  // namespace kx::host::gtk
