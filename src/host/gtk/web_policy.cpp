#include "host/gtk/web_policy.h"

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "host/gtk/gobject_ptr.h"
#include "korvexa/build_config.h"

// How top-level navigations are told apart from frame navigations.
//
// WebKit reports the navigation decision of every frame alike: the decision
// carries no frame. Only the response decision knows whether it concerns the
// main frame's main resource. So:
//
// - Addresses that are not http/https (mailto:, tel:, data:, about:, blob:, the
//   built-in scheme, file:, ...) are decided when the navigation is asked for.
//   Nothing of theirs reaches a network.
// - http/https navigations are let through at that stage (an iframe the
//   application embeds loads in place), and the handler decides when the
//   response of the main frame arrives: a refused one is dropped before the page
//   changes. The request itself has then reached the server.
// - A main-frame http/https navigation that fails before any response (an
//   unreachable host) is put to the handler too, so a refused address still
//   reaches the desktop and the view keeps its page instead of an error page.
// - A main-frame response the view cannot show, or one marked as an attachment,
//   becomes a download whatever its origin; the page stays where it was.

namespace kx::host::gtk {
namespace {

constexpr const char* kViewKey = "kx-web-policy";
constexpr const char* kContextKey = "kx-web-policy-downloads";
constexpr const char* kDownloadKey = "kx-web-policy-download";
constexpr int kPopupWidth = 900;
constexpr int kPopupHeight = 700;

using Handlers = std::shared_ptr<const WebPolicyHandlers>;

struct ViewPolicy {
  Handlers handlers;
  // A new-window request approved at the decision stage; its `create` follows.
  std::string approved_new_window;
};

struct DownloadState {
  Handlers handlers;
  std::string url;
  bool failed = false;
};

ViewPolicy* policy_of(WebKitWebView* view) {
  return static_cast<ViewPolicy*>(g_object_get_data(G_OBJECT(view), kViewKey));
}

std::optional<url::Url> parse_uri(const char* uri) {
  if (!uri) return std::nullopt;
  auto parsed = url::parse(uri);
  if (!parsed) return std::nullopt;
  return std::move(parsed).value();
}

bool is_web(const url::Url& u) {
  return u.scheme == "http" || u.scheme == "https";
}

bool navigation_allowed(const WebPolicyHandlers& h, const url::Url& u) {
  return !h.on_navigation || h.on_navigation(u);
}

bool new_window_allowed(const WebPolicyHandlers& h, const char* uri) {
  const std::optional<url::Url> u = parse_uri(uri);
  return u && h.on_new_window && h.on_new_window(*u);
}

std::optional<std::string> path_of_file_uri(const char* uri) {
  if (!uri) return std::nullopt;
  GCharPtr path(g_filename_from_uri(uri, nullptr, nullptr));
  if (!path) return std::nullopt;
  return std::string(path.get());
}

void report(const DownloadState& d, DownloadEvent event) {
  if (d.handlers->on_download) d.handlers->on_download(event);
}

// --- Downloads -----------------------------------------------------------------

void on_created_destination(WebKitDownload* download, const gchar* destination, gpointer) {
  auto* d = static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), kDownloadKey));
  if (!d) return;
  report(*d, {.kind = DownloadEvent::Kind::Requested,
              .url = d->url,
              .path = path_of_file_uri(destination),
              .success = false});
}

void on_download_failed(WebKitDownload* download, GError*, gpointer) {
  auto* d = static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), kDownloadKey));
  if (d) d->failed = true;
}

void on_download_finished(WebKitDownload* download, gpointer) {
  auto* d = static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), kDownloadKey));
  if (!d) return;
  report(*d, {.kind = DownloadEvent::Kind::Finished,
              .url = d->url,
              .path = path_of_file_uri(webkit_download_get_destination(download)),
              .success = !d->failed});
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  ViewPolicy* policy = view ? policy_of(view) : nullptr;
  if (!policy) return;  // not started by a view of ours: it proceeds unreported
  auto* state = new DownloadState{.handlers = policy->handlers, .url = {}, .failed = false};
  if (WebKitURIRequest* request = webkit_download_get_request(download)) {
    if (const char* uri = webkit_uri_request_get_uri(request)) state->url = uri;
  }
  g_object_set_data_full(G_OBJECT(download), kDownloadKey, state,
                         [](gpointer p) { delete static_cast<DownloadState*>(p); });
  // The destination WebKit proposes is kept: decide-destination is left alone.
  g_signal_connect(download, "created-destination", G_CALLBACK(on_created_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), nullptr);
}

// --- Navigation and responses --------------------------------------------------

bool wants_download(WebKitResponsePolicyDecision* decision) {
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  const guint status = webkit_uri_response_get_status_code(response);
  if (status == 204 || status == 205) return false;  // nothing to show or to save
  if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
    char* disposition = nullptr;
    if (soup_message_headers_get_content_disposition(headers, &disposition, nullptr)) {
      const bool attachment = g_ascii_strcasecmp(disposition, "attachment") == 0;
      g_free(disposition);
      if (attachment) return true;
    }
  }
  return !webkit_response_policy_decision_is_mime_type_supported(decision);
}

gboolean decide_response(WebKitResponsePolicyDecision* decision, const WebPolicyHandlers& h) {
  if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) {
    return FALSE;  // frames keep WebKit's own handling
  }
  auto* base = WEBKIT_POLICY_DECISION(decision);
  if (wants_download(decision)) {
    webkit_policy_decision_download(base);
    return TRUE;
  }
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  const std::optional<url::Url> u = parse_uri(webkit_uri_response_get_uri(response));
  if (!u) {
    webkit_policy_decision_ignore(base);
  } else if (!is_web(*u) || navigation_allowed(h, *u)) {
    // Other schemes were decided when the navigation was asked for.
    webkit_policy_decision_use(base);
  } else {
    webkit_policy_decision_ignore(base);
  }
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  ViewPolicy* policy = policy_of(view);
  if (!policy) return FALSE;
  const WebPolicyHandlers& h = *policy->handlers;
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    return decide_response(WEBKIT_RESPONSE_POLICY_DECISION(decision), h);
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    if (new_window_allowed(h, uri)) {
      policy->approved_new_window = uri;
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }
  const std::optional<url::Url> u = parse_uri(uri);
  if (!u) {
    webkit_policy_decision_ignore(decision);
  } else if (is_web(*u) || navigation_allowed(h, *u)) {
    webkit_policy_decision_use(decision);  // http/https: decided at the response
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, const gchar* failing_uri,
                        GError* error, gpointer) {
  ViewPolicy* policy = policy_of(view);
  if (!policy) return FALSE;
  if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_REDIRECTED) return FALSE;
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR) {
    return FALSE;
  }
  const std::optional<url::Url> u = parse_uri(failing_uri);
  if (!u || !is_web(*u)) return FALSE;
  // A refused address has been handed on; the view keeps its page.
  return navigation_allowed(*policy->handlers, *u) ? FALSE : TRUE;
}

// --- New windows ---------------------------------------------------------------

void on_popup_title(WebKitWebView* popup, GParamSpec*, gpointer window) {
  const char* title = webkit_web_view_get_title(popup);
  if (title && *title) gtk_window_set_title(GTK_WINDOW(window), title);
}

void on_popup_ready(WebKitWebView* popup, gpointer) {
  // WebKit may say so more than once (it does for links with a target).
  if (GtkWidget* shown = gtk_widget_get_toplevel(GTK_WIDGET(popup));
      gtk_widget_is_toplevel(shown)) {
    gtk_window_present(GTK_WINDOW(shown));
    return;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), kPopupWidth, kPopupHeight);
  gtk_window_set_title(GTK_WINDOW(window), std::string(build::kProductName).c_str());
  g_signal_connect_object(popup, "notify::title", G_CALLBACK(on_popup_title), window,
                          G_CONNECT_DEFAULT);
  on_popup_title(popup, nullptr, window);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(popup));
  g_signal_connect_swapped(popup, "close", G_CALLBACK(gtk_widget_destroy), window);
  gtk_widget_show_all(window);
}

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
  ViewPolicy* policy = policy_of(view);
  if (!policy) return nullptr;
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A link or form with a target was decided already; window.open comes here first.
  const bool approved = uri && policy->approved_new_window == uri;
  policy->approved_new_window.clear();
  if (!approved && !new_window_allowed(*policy->handlers, uri)) return nullptr;

  GtkWidget* popup = webkit_web_view_new_with_related_view(view);
  connect_web_policy(WEBKIT_WEB_VIEW(popup), *policy->handlers);
  g_signal_connect(popup, "ready-to-show", G_CALLBACK(on_popup_ready), nullptr);
  return popup;
}

}  // namespace

void connect_web_policy(WebKitWebView* view, WebPolicyHandlers handlers) {
  auto* policy =
      new ViewPolicy{.handlers = std::make_shared<const WebPolicyHandlers>(std::move(handlers)),
                     .approved_new_window = {}};
  g_object_set_data_full(G_OBJECT(view), kViewKey, policy,
                         [](gpointer p) { delete static_cast<ViewPolicy*>(p); });
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);

  WebKitWebContext* context = webkit_web_view_get_context(view);
  if (!g_object_get_data(G_OBJECT(context), kContextKey)) {
    g_object_set_data(G_OBJECT(context), kContextKey, GINT_TO_POINTER(1));
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
  }
}

}  // namespace kx::host::gtk
