#pragma once

// Owning pointers for GLib values, so every reference taken is released on
// every path. For the code that links GLib: the GTK host and the launcher.

#include <glib-object.h>

#include <memory>

namespace kx {

struct GObjectUnref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};

// Holds one reference to a GObject.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// A weak reference to a GObject: get() gives a reference of its own while the
// object lives, and nothing once it is gone.
template <class T>
class GWeakPtr {
 public:
  explicit GWeakPtr(T* object) { g_weak_ref_init(&ref_, object); }
  ~GWeakPtr() { g_weak_ref_clear(&ref_); }
  GWeakPtr(const GWeakPtr&) = delete;
  GWeakPtr& operator=(const GWeakPtr&) = delete;

  GObjectPtr<T> get() { return GObjectPtr<T>(static_cast<T*>(g_weak_ref_get(&ref_))); }

 private:
  GWeakRef ref_;
};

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

struct GVariantUnref {
  void operator()(GVariant* v) const {
    if (v) g_variant_unref(v);
  }
};

using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

struct GMainContextUnref {
  void operator()(GMainContext* c) const {
    if (c) g_main_context_unref(c);
  }
};

using GMainContextPtr = std::unique_ptr<GMainContext, GMainContextUnref>;

struct GStrvFree {
  void operator()(gchar** v) const { g_strfreev(v); }
};

// A NULL-terminated string array allocated by GLib (an environment).
using GStrvPtr = std::unique_ptr<gchar*, GStrvFree>;

}  // namespace kx
