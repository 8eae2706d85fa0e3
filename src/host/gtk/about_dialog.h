#pragma once

// The desktop's own about window (GtkAboutDialog) for the program.

#include <gtk/gtk.h>

#include "host/host.h"

namespace kx::host::gtk {

// Shows `about` over `parent`, which it stays with and closes with; while one
// is open over `parent` it is brought to the front instead. Main thread.
void show_about_dialog(GtkWindow* parent, const About& about);

}  // namespace kx::host::gtk
