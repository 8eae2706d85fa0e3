/*
 * Relays WebKit's enter- and leave-fullscreen signals to one callback, as true or false, and asks
 * a page to leave full screen by running exitFullscreen in a script world that belongs to the
 * shell.
 */
#include "host/gtk/page_full_screen.h"

#include <utility>

namespace kx::host::gtk {
namespace {

constexpr const char* kWorldName = "korvexa-full-screen";
constexpr char kLeave[] = "if (document.fullscreenElement) document.exitFullscreen();";

using Changed = std::function<void(bool)>;

template <bool On>
gboolean on_full_screen(WebKitWebView*, gpointer data) {
  (*static_cast<Changed*>(data))(On);
  return FALSE;  // WebKit goes on to change the window
}

void delete_changed(gpointer data, GClosure*) {
  delete static_cast<Changed*>(data);
}

}  // namespace

void watch_page_full_screen(WebKitWebView* view, std::function<void(bool on)> changed) {
  // Each signal gets its own heap copy of the callback, which delete_changed frees when that
  // handler goes away. The first connection copies `changed`; the second moves it, so the order of
  // these two connections matters.
  g_signal_connect_data(view, "enter-fullscreen", G_CALLBACK(on_full_screen<true>),
                        new Changed(changed), delete_changed, GConnectFlags(0));
  g_signal_connect_data(view, "leave-fullscreen", G_CALLBACK(on_full_screen<false>),
                        new Changed(std::move(changed)), delete_changed, GConnectFlags(0));
}

void leave_page_full_screen(WebKitWebView* view) {
  webkit_web_view_evaluate_javascript(view, kLeave, -1, kWorldName, nullptr, nullptr, nullptr,
                                      nullptr);
}

}  // namespace kx::host::gtk
