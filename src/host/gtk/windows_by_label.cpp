#include "host/gtk/gtk_host.h"

#include "host/gtk/badge.h"
#include "host/gtk/print_dialog.h"
#include "host/gtk/web_policy.h"
#include "resources/kBadgePng.h"

// The window operations by label: each is carried to the main thread and
// applies to the window that has the label then, if any.

namespace kx::host::gtk {

void GtkHost::with_window(std::string_view label, std::function<void(const WebWindow&)> fn) {
  dispatch([this, label = std::string(label), fn = std::move(fn)] {
    auto it = windows_.find(label);
    if (it != windows_.end()) fn(it->second);
  });
}

void GtkHost::set_title(std::string_view label, std::string_view title) {
  with_window(label, [title = std::string(title)](const WebWindow& w) {
    gtk_window_set_title(w.window, title.c_str());
  });
}

void GtkHost::unminimize(std::string_view label) {
  with_window(label, [](const WebWindow& w) { gtk_window_deiconify(w.window); });
}

void GtkHost::show(std::string_view label) {
  with_window(label, [](const WebWindow& w) { gtk_widget_show(GTK_WIDGET(w.window)); });
}

void GtkHost::focus(std::string_view label) {
  with_window(label, [](const WebWindow& w) { gtk_window_present(w.window); });
}

void GtkHost::close(std::string_view label) {
  // Goes the way of a click on the close button, so the window's state is taken.
  with_window(label, [](const WebWindow& w) { gtk_window_close(w.window); });
}

void GtkHost::eval(std::string_view label, std::string_view script) {
  with_window(label, [script = std::string(script)](const WebWindow& w) {
    webkit_web_view_evaluate_javascript(w.view, script.data(), gssize(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  });
}

void GtkHost::navigate(std::string_view label, std::string_view url) {
  with_window(label,
              [url = std::string(url)](const WebWindow& w) { load_as_the_shell(w.view, url); });
}

void GtkHost::set_zoom(std::string_view label, double factor) {
  with_window(label,
              [factor](const WebWindow& w) { webkit_web_view_set_zoom_level(w.view, factor); });
}

void GtkHost::print(std::string_view label) {
  with_window(label, [](const WebWindow& w) { show_print_dialog(w.view, w.window); });
}

void GtkHost::set_badge(std::string_view label, std::uint32_t count) {
  with_window(label, [this, count](const WebWindow& w) {
    show_badge(w.window, count, resources::kBadgePng,
               g_application_get_dbus_connection(G_APPLICATION(app_.get())), spec_.app_id);
  });
}

void GtkHost::current_url(std::string_view label,
                          std::function<void(std::optional<CurrentUrl>)> done) {
  dispatch([this, label = std::string(label), done = std::move(done)] {
    std::optional<CurrentUrl> current;
    // Not the view's own address: it names a load before it commits, and
    // nothing once the view's web process ended.
    if (auto it = windows_.find(label); it != windows_.end()) {
      current = committed_page(it->second.view);
    }
    done(std::move(current));
  });
}

}  // namespace kx::host::gtk
