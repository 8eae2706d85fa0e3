#pragma once

// How the host's web views draw.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace kx::host::gtk {

// Settings for the host's web views on `display`. Must be made before any web
// view or web context exists: it may look at the display's GL driver with an
// EGL display of its own.
//
// Where no graphics device can be drawn with and GL is Mesa's software
// rasteriser (virtual machines, containers, virtual displays), WebKit's
// accelerated compositing draws every layer through an emulated graphics card
// on the CPU. Measured on such a display, that cost the splash page half a
// second of compiling shaders before it could hand over to the web application,
// and kept about 100 MiB more in the web process, for the same pixels. There,
// compositing is off. With a render node, or a GL library that does not name
// its driver, WebKit's own policy stays.
WebKitSettings* new_web_view_settings(GdkDisplay* display);

}  // namespace kx::host::gtk
