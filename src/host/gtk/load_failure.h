#pragma once

// Which failed top-level loads the window answers with a page of its own, and
// of which kind, by the error WebKit reports.

#include <glib.h>

#include <optional>
#include <string>

#include "host/host.h"

// WebKit's own header is the GTK host's alone; this one is read by its tests too.
typedef struct _WebKitWebView WebKitWebView;

namespace kx::host::gtk {

// The kind of a failed load, or none where WebKit shows nothing either: a
// load that was cancelled, replaced, stopped by a policy decision or the
// top-frame filter, or handed to a download.
std::optional<LoadFailure::Kind> load_failure_kind(const GError* error);

// Loads `address` in `view` once the failed load's signal is over, unless the
// view is gone by then.
void load_instead(WebKitWebView* view, const std::string& address);

}  // namespace kx::host::gtk
