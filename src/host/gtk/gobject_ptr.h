#pragma once

// Owning pointers for GLib values, so every reference the host takes is
// released on every path.

#include <glib-object.h>

#include <memory>

namespace kx::host::gtk {

struct GObjectUnref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};

// Holds one reference to a GObject.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};

// A string allocated by GLib.
using GCharPtr = std::unique_ptr<char, GFree>;

struct GErrorFree {
  void operator()(GError* e) const {
    if (e) g_error_free(e);
  }
};

using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

}  // namespace kx::host::gtk
