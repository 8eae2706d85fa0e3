#pragma once

// The dialog service: message boxes that never hold up the main loop.

#include <functional>

#include "host/host.h"

namespace kx::host::gtk {

// Shows `dialog` (information icon, no owner window) and returns at once.
// `answered` runs once on the main thread: true for the accepting button.
// Main thread.
void show_message_dialog(const MessageDialog& dialog, std::function<void(bool)> answered);

}  // namespace kx::host::gtk
