#include "host/gtk/web_policy.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/gobject_ptr.h"
#include "host/gtk/downloads.h"
#include "host/gtk/frame_sandbox.h"
#include "host/gtk/load_failure.h"
#include "host/gtk/opener.h"
#include "host/gtk/page_dialogs.h"
#include "host/gtk/permission_requests.h"
#include "host/gtk/popup_window.h"
#include "host/rules/download_rules.h"
#include "host/rules/frame_navigation_rules.h"
#include "host/rules/gesture_budget.h"
#include "host/rules/navigation_filter_rules.h"
#include "korvexa/build_config.h"

// How top-level navigations are kept off the network.
//
// WebKit asks about the navigation of every frame alike; only the response says
// whether a load was the main frame's, and by then the request has reached the
// server. For a foreign address that is too late: a one-time link (a log-in or a
// payment) is spent by being fetched, and a form posted to another site is
// submitted by a view that will never show the answer. So:
//
// - Addresses that are not http/https (mailto:, tel:, data:, about:, blob:, the
//   built-in scheme, file:, ...) are decided when the navigation is asked for.
//   Nothing of theirs reaches a network.
// - http/https navigations pass that stage, so that frames the application
//   embeds load from wherever they come from. The top-frame filter
//   (navigation_filter.h) is what keeps foreign requests in: WebKit checks it
//   before a request leaves, and unlike the navigation decision it knows the
//   frame. A blocked load comes back as a failed one; the view keeps its page
//   and the address goes to the navigation handler, which hands it to the
//   desktop as it does any refused address.
// - A same-origin address that redirects to another site fails under its own
//   address. Where the user was being sent is the redirect WebKit asked about
//   just before, so that is the address handed on.
// - The main frame's response is still put to the handler, and so is a main-frame
//   http/https load that fails before any response: a second line, should the
//   filter ever let an address through that the handler refuses.
// - Where no filter can be had, web addresses are decided before the request in
//   every frame instead (refuse_foreign_web_navigations): frames of other sites
//   stay empty, but no request leaves.
// - A main-frame response the view cannot show, or one marked as an attachment,
//   becomes a download whatever its origin; the page stays where it was.
// - blob: documents are decided like web addresses: a frame may show any, the
//   top frame only those the application or a built-in page made (the filter,
//   and the main frame's response, which for a blob comes from memory).
// - Every request for a new window reaches the new-window handler, whatever its
//   address (window.open('') asks for none at all). WebKit's pop-up blocker
//   would drop those a page makes outside a click, among them the preview an
//   application opens once its data has come in. What guards the desktop
//   instead is a budget per view and its pop-ups (gesture_budget.h).
// - A pop-up shows only blob: documents of the application or the built-in
//   pages. It shares the filter with its opener, so its main frame's response
//   is put to the new-window rule instead: the application's pages go to the
//   browser as they do from a new-window request, never into a second window.
// - The top document is moved only by a document of its own origin, the user's
//   activation, the history or the shell itself (frame_navigation_rules.h): a
//   frame of another origin cannot send it anywhere by itself, not even to
//   another page of the application or another fragment of its own. WebKit says
//   neither which frame asked nor which is navigated before the response, so
//   the asking document is the one the Referer names, and the decision is taken
//   when the main frame's response comes (a load the top does not show reaches
//   nobody: the view keeps its page); the built-in pages load nothing, so they
//   are decided when asked for (where the referrer names the asking document),
//   and so is another fragment of the top document where WebKit asks about it.
//   Behind that, the engine holds every frame of another origin to the same
//   rule by a sandbox (frame_sandbox.h), also where WebKit asks nothing or
//   no referrer names the asker; the history, which WebKit lets through a
//   sandbox and asks nothing about within a document, is guarded in the frame.
// - Nothing goes to the desktop (browser, mail, telephone, any scheme) without
//   the user's gesture unless a page of the application asked for it, and every
//   hand-off spends from a budget per view and its pop-ups (gesture_budget.h).
//   A frame of another site gets no browser tab or mail window by itself.

namespace kx::host::gtk {
namespace {

constexpr const char* kViewKey = "kx-web-policy";
// WebKit's policy error for a load its content blocker stopped; the public
// header names no constant for it.
constexpr int kContentBlockedError = 104;

// How many navigations a view remembers the asking of (see ViewPolicy::asked).
constexpr std::size_t kRememberedNavigations = 128;

// What a view shares with the pop-ups opened from it.
struct Family {
  WebPolicyHandlers handlers;
  // The application's origin and the built-in pages' (origin texts).
  std::vector<std::string> own_origins;
  // Set when the view has no top-frame filter: the origins web addresses are
  // then held to before their request.
  std::optional<std::vector<std::string>> early_origins;
  GestureBudget new_windows;
  GestureBudget hand_offs;
  Bucket downloads{.tokens = kDownloads.burst};
  std::string popup_title;  // until the pop-up's page has one
};

using FamilyPtr = std::shared_ptr<Family>;

// How a navigation or new-window request was asked for.
struct Asking {
  bool user_gesture = false;
  bool by_own_page = false;  // its referrer is a page of the application
  std::string method;        // the request's HTTP method
  // The origin of the document that asked, from its referrer; none when it
  // sent none.
  std::optional<url::Origin> initiator;
  bool by_history = false;  // back, forward or reload
  bool by_shell = false;    // the shell's own load (load_as_the_shell)
  bool redirect = false;    // the server's answer to an earlier navigation
};

struct ViewPolicy {
  FamilyPtr family;
  bool popup = false;
  // The address of open_connection_early's load, which is refused when WebKit
  // asks about it. Made up for that one load: nothing else asks for it.
  std::optional<std::string> connection_opener;
  // A new-window request approved at the decision stage, for its `create`. A
  // token of its own, used once, and only for the address it was given for.
  std::optional<std::string> approved_new_window;
  // The last redirect WebKit asked about since the main frame's load started.
  std::string redirect_target;
  // A main-frame load failed and WebKit is to show its error page for this
  // address; the load that shows it starts next.
  std::string failed_uri;
  bool error_page_loading = false;
  // The address whose error page the main frame committed to last, until it
  // commits to something else.
  std::string error_page_uri;
  // How the latest navigations were asked for, newest first. A blocked or
  // refused top-level load is reported without that; it is the latest
  // navigation of its address. One that was forgotten counts as asked by
  // nobody.
  std::deque<std::pair<std::string, Asking>> asked;
  // Addresses the shell itself is loading, until WebKit asks about them.
  std::vector<std::string> shell_loads;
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

UrlDecision navigation_decision(const WebPolicyHandlers& h, const url::Url& u) {
  return h.on_navigation ? h.on_navigation(u) : UrlDecision::Allow;
}

UrlDecision new_window_decision(const WebPolicyHandlers& h, const url::Url& u) {
  return h.on_new_window ? h.on_new_window(u) : UrlDecision::Ignore;
}

// The shell's addresses for the browser go to the desktop's default handler.
void open_if_for_browser(UrlDecision d, const url::Url& u) {
  if (d == UrlDecision::OpenInBrowser) open_uri_with_default_handler(u.href());
}

// Carries out the shell's decision; true lets the view go ahead.
bool act_on(UrlDecision d, const url::Url& u) {
  open_if_for_browser(d, u);
  return d == UrlDecision::Allow;
}

std::vector<std::string_view> views_of(const std::vector<std::string>& texts) {
  return {texts.begin(), texts.end()};
}

// The decision on what may show in the view's top frame: the navigation rule
// in the window, the new-window rule in a pop-up (which is a new window's page).
UrlDecision top_level_decision(const ViewPolicy& p, const url::Url& u) {
  const WebPolicyHandlers& h = p.family->handlers;
  return p.popup ? new_window_decision(h, u) : navigation_decision(h, u);
}

// What the view's top frame may show without asking anybody.
bool shows_top_level(const ViewPolicy& p, const url::Url& u) {
  const auto origins = views_of(p.family->own_origins);
  return p.popup ? popup_admits(u, origins) : top_frame_admits(u, origins);
}

std::chrono::milliseconds now() {
  return std::chrono::milliseconds(g_get_monotonic_time() / 1000);
}

Asking asking_of(const Family& family, WebKitNavigationAction* action) {
  const WebKitNavigationType type = webkit_navigation_action_get_navigation_type(action);
  Asking asking{.user_gesture = webkit_navigation_action_is_user_gesture(action) != FALSE,
                .by_own_page = false,
                .method = {},
                .initiator = std::nullopt,
                .by_history = type == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD ||
                              type == WEBKIT_NAVIGATION_TYPE_RELOAD,
                .by_shell = false,
                .redirect = webkit_navigation_action_is_redirect(action) != FALSE};
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  if (const char* method = request ? webkit_uri_request_get_http_method(request) : nullptr) {
    asking.method = method;
  }
  if (SoupMessageHeaders* headers =
          request ? webkit_uri_request_get_http_headers(request) : nullptr) {
    if (const char* referrer = soup_message_headers_get_one(headers, "Referer")) {
      asking.by_own_page = referred_by(referrer, views_of(family.own_origins));
      asking.initiator = initiator_of(referrer);
    }
  }
  return asking;
}

// The origin of the view's top document while moving it is guarded: none
// before the first page and on the built-in pages, which are the shell's own
// and embed nobody's frames.
std::optional<url::Origin> guarded_top(WebKitWebView* view) {
  const std::optional<CurrentUrl> page = committed_page(view);
  if (!page) return std::nullopt;
  auto u = url::parse(page->url);
  if (!u || u->scheme == build::kAssetScheme) return std::nullopt;
  return url::origin_of(*u);
}

// Whether a navigation asked for so may not move the top document.
bool refused_top_move(WebKitWebView* view, const Asking& asking) {
  // A navigation forgotten (a flood of others after it) counts as asked by
  // nobody known, without a gesture.
  if (asking.by_shell || asking.by_history) return false;
  const std::optional<url::Origin> top = guarded_top(view);
  return top && !may_navigate_top(asking.initiator, *top, asking.user_gesture);
}

// A navigation that loads nothing and so meets neither the filter nor a
// response: another fragment of the top document, or a built-in page.
bool refused_before_loading(WebKitWebView* view, const url::Url& u, const Asking& asking) {
  // WebKit names nobody as asking for a built-in page (no referrer goes to
  // that scheme), and the application's pages may go to the offline page: only
  // a document known to be of another origin is held back there.
  if (u.scheme == build::kAssetScheme) return asking.initiator && refused_top_move(view, asking);
  const std::optional<CurrentUrl> page = committed_page(view);
  if (!page) return false;
  auto current = url::parse(page->url);
  return current && is_same_document(u, *current) && refused_top_move(view, asking);
}

void remember(ViewPolicy& p, const char* uri, Asking asking) {
  if (!uri) return;
  // A redirect is asked for by whoever asked for the navigation it answers:
  // the latest one that was no redirect itself.
  if (asking.redirect) {
    for (const auto& [asked_uri, earlier] : p.asked) {
      if (earlier.redirect) continue;
      asking = earlier;
      asking.redirect = true;
      break;
    }
  }
  p.asked.emplace_front(uri, asking);
  if (p.asked.size() > kRememberedNavigations) p.asked.pop_back();
}

Asking recall(const ViewPolicy& p, const std::string& uri) {
  for (const auto& [asked_uri, asking] : p.asked) {
    if (asked_uri == uri) return asking;
  }
  return {};
}

// A download the view started: asked for as its latest navigation of that
// address was, or by whoever its own request names. Spends from the family's
// budget; false cancels it unseen.
bool admit_download(ViewPolicy& p, const std::string& uri, const std::string& referrer) {
  Asking asking = recall(p, uri);
  if (!asking.by_own_page)
    asking.by_own_page = referred_by(referrer, views_of(p.family->own_origins));
  return admit_download(p.family->downloads, asking.user_gesture, asking.by_own_page, now());
}

// Spends from the family's budget; false drops the request unseen.
bool admit_new_window(Family& family, const Asking& asking) {
  return admit(family.new_windows, asking.user_gesture, now());
}

// An address the view will not show goes to `handler`, which hands it to the
// desktop where the shell decided so, only when the user or the application
// asked for it and the family's budget has a token for it. Otherwise it is
// dropped unseen.
void hand_on(Family& family, const Asking& asking, const std::function<void()>& handler) {
  if (admit_hand_off(family.hand_offs, asking.user_gesture, asking.by_own_page, now())) handler();
}

// The decision for the view's top frame, once the address is known to be the
// top frame's (its response, or a blocked or failed load).
bool decide_top_level(ViewPolicy& p, const url::Url& u, const Asking& asking) {
  const UrlDecision d = top_level_decision(p, u);
  if (shows_top_level(p, u)) return act_on(d, u);
  hand_on(*p.family, asking, [&] { open_if_for_browser(d, u); });
  return false;
}

// Whether a new window may open for `uri`; otherwise the address may be handed
// on. A window spends from the new-window budget, a hand-off from the hand-off
// budget; a request that would do neither spends nothing, so refused requests
// cannot use up the previews the application opens.
bool decide_new_window(ViewPolicy& p, const char* uri, const Asking& asking) {
  const std::optional<url::Url> u = parse_uri(uri);
  if (!u) return false;  // window.open('') and the like: no address, no window
  Family& f = *p.family;
  if (popup_admits(*u, views_of(f.own_origins))) {
    return admit_new_window(f, asking) && act_on(new_window_decision(f.handlers, *u), *u);
  }
  hand_on(f, asking, [&] { open_if_for_browser(new_window_decision(f.handlers, *u), *u); });
  return false;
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

bool decided_with_the_filter(const url::Url& u) {
  return is_web(u) || u.scheme == "blob";
}

gboolean decide_response(WebKitWebView* view, WebKitResponsePolicyDecision* decision,
                         ViewPolicy& p) {
  if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) {
    return FALSE;  // frames keep WebKit's own handling
  }
  auto* base = WEBKIT_POLICY_DECISION(decision);
  if (wants_download(decision)) {
    webkit_policy_decision_download(base);
    return TRUE;
  }
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  const char* uri = webkit_uri_response_get_uri(response);
  const std::optional<url::Url> u = parse_uri(uri);
  bool allow = false;
  if (!u) {
    allow = false;
  } else if (!p.popup && is_web(*u) && refused_top_move(view, recall(p, uri))) {
    // Not the top's to move: dropped, and nothing goes to the desktop. (A blob:
    // document is its maker's, and only the top's own makers' pass the filter.)
    allow = false;
  } else if (p.popup || decided_with_the_filter(*u)) {
    allow = decide_top_level(p, *u, recall(p, uri));
  } else {
    // Other schemes were decided when the navigation was asked for.
    allow = true;
  }
  if (allow) {
    webkit_policy_decision_use(base);
  } else {
    webkit_policy_decision_ignore(base);
  }
  return TRUE;
}

// Without a filter: an address the filter would have blocked in the top frame
// is refused in every frame, and handed on only when the user asked for it.
bool decide_web_early(Family& f, const Asking& asking, const url::Url& u) {
  if (top_frame_admits(u, views_of(*f.early_origins))) return true;
  if (asking.user_gesture)
    hand_on(f, asking, [&] { open_if_for_browser(navigation_decision(f.handlers, u), u); });
  return false;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  ViewPolicy* policy = policy_of(view);
  if (!policy) return FALSE;
  Family& f = *policy->family;
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    return decide_response(view, WEBKIT_RESPONSE_POLICY_DECISION(decision), *policy);
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (policy->connection_opener && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      *policy->connection_opener == uri) {
    policy->connection_opener.reset();
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  Asking asking = asking_of(f, action);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    policy->approved_new_window.reset();
    if (decide_new_window(*policy, uri, asking)) {
      policy->approved_new_window = uri;
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }
  // Frames' redirects are reported alike, but the main frame's next load clears
  // this: a blocked load can only be taken for one made while it was under way.
  if (uri && webkit_navigation_action_is_redirect(action)) policy->redirect_target = uri;
  if (uri) {
    auto& loads = policy->shell_loads;
    if (auto it = std::find(loads.begin(), loads.end(), uri); it != loads.end()) {
      loads.erase(it);
      asking.by_shell = true;
    }
  }
  remember(*policy, uri, asking);
  const std::optional<url::Url> u = parse_uri(uri);
  bool allow = false;
  if (!policy->popup && u && refused_before_loading(view, *u, asking)) {
    allow = false;
  } else if (u && decided_with_the_filter(*u)) {
    // Frames load them from anywhere; top-level ones meet the filter before
    // their request leaves, and the main frame's response after.
    allow = !f.early_origins || decide_web_early(f, asking, *u);
  } else if (u && top_frame_admits(*u, views_of(f.own_origins))) {
    // about:, data: and the built-in pages, in whichever frame.
    allow = act_on(navigation_decision(f.handlers, *u), *u);
  } else if (u) {
    // Nothing else shows in any frame; mail and telephone addresses and the
    // like may go to the desktop.
    hand_on(f, asking, [&] { open_if_for_browser(top_level_decision(*policy, *u), *u); });
  }
  if (allow) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// WebKit shows its error page for a failed load by loading that page under
// the failed address: the next load to start, with that address, is the error
// page's, and its commit is what the view then shows.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  ViewPolicy* policy = policy_of(view);
  if (!policy) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (event == WEBKIT_LOAD_STARTED) {
    policy->redirect_target.clear();
    policy->error_page_loading = !policy->failed_uri.empty() && uri && policy->failed_uri == uri;
    policy->failed_uri.clear();
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    policy->error_page_uri = policy->error_page_loading && uri ? uri : "";
    policy->error_page_loading = false;
  }
}

// Whether WebKit answers a failed load with its error page (its own handler
// leaves cancelled and handed-over loads alone).
bool shows_error_page(const GError* error) {
  return !g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) &&
         !g_error_matches(error, WEBKIT_POLICY_ERROR,
                          WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) &&
         !g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD);
}

gboolean decide_load_failure(ViewPolicy* policy, WebKitLoadEvent event, const gchar* failing_uri,
                             GError* error) {
  if (g_error_matches(error, WEBKIT_POLICY_ERROR, kContentBlockedError)) {
    // The top-frame filter stopped it before its request left.
    const std::string target = policy->redirect_target.empty() ? (failing_uri ? failing_uri : "")
                                                               : policy->redirect_target;
    policy->redirect_target.clear();
    if (const std::optional<url::Url> u = parse_uri(target.c_str())) {
      decide_top_level(*policy, *u, recall(*policy, target));
    }
    return TRUE;  // no error page: the view keeps its page
  }
  if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_REDIRECTED) return FALSE;
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR) {
    return FALSE;
  }
  const std::optional<url::Url> u = parse_uri(failing_uri);
  if (!u || !is_web(*u)) return FALSE;
  // A refused address has been handed on; the view keeps its page.
  return decide_top_level(*policy, *u, recall(*policy, failing_uri)) ? FALSE : TRUE;
}

// The window's own page in place of WebKit's error page, where the shell has one.
bool show_own_failure_page(WebKitWebView* view, const ViewPolicy& p, const gchar* failing_uri,
                           const GError* error) {
  const auto& handler = p.family->handlers.on_load_failed;
  if (p.popup || !handler || !failing_uri) return false;
  // Web addresses only: a card that failed to load itself must not be answered
  // with another.
  const std::optional<url::Url> u = parse_uri(failing_uri);
  if (!u || !is_web(*u)) return false;
  const std::optional<LoadFailure::Kind> kind = load_failure_kind(error);
  if (!kind) return false;
  const std::optional<std::string> page = handler(
      LoadFailure{.kind = *kind, .url = failing_uri, .method = recall(p, failing_uri).method});
  if (!page) return false;
  load_instead(view, *page);
  return true;
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, const gchar* failing_uri,
                        GError* error, gpointer) {
  ViewPolicy* policy = policy_of(view);
  if (!policy) return FALSE;
  const gboolean handled = decide_load_failure(policy, event, failing_uri, error);
  if (!handled && show_own_failure_page(view, *policy, failing_uri, error)) return TRUE;
  if (!handled && failing_uri && shows_error_page(error)) policy->failed_uri = failing_uri;
  return handled;
}

// --- New windows ---------------------------------------------------------------

void connect(WebKitWebView* view, FamilyPtr family, bool popup);

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
  ViewPolicy* policy = policy_of(view);
  if (!policy) return nullptr;
  Family& f = *policy->family;
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A link or form with a target was decided already, for its address; every
  // other request (window.open comes here first) is decided now.
  const bool approved = uri && policy->approved_new_window && *policy->approved_new_window == uri;
  policy->approved_new_window.reset();
  if (!approved) {
    const Asking asking = asking_of(f, action);
    if (!decide_new_window(*policy, uri, asking)) return nullptr;
  }

  // A related view shares the user content manager, and with it the top-frame
  // filter; WebKit gives it the opener's whatever manager it is given. The
  // invoke channel comes along too: the host answers a pop-up's calls as
  // another window's (invoke_bridge.h).
  GtkWidget* popup = webkit_web_view_new_with_related_view(view);
  connect(WEBKIT_WEB_VIEW(popup), policy->family, /*popup=*/true);
  follow_page_dialogs(WEBKIT_WEB_VIEW(popup), view);
  open_in_popup_window(WEBKIT_WEB_VIEW(popup), policy->family->popup_title);
  return popup;
}

void connect(WebKitWebView* view, FamilyPtr family, bool popup) {
  auto* policy = new ViewPolicy();
  policy->family = std::move(family);
  policy->popup = popup;
  g_object_set_data_full(G_OBJECT(view), kViewKey, policy,
                         [](gpointer p) { delete static_cast<ViewPolicy*>(p); });
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  decide_permission_requests(view, policy->family->own_origins);

  // The reporter lives as long as the family does; the gate as long as the
  // view, which keeps it.
  watch_downloads(
      view,
      std::shared_ptr<const DownloadReporter>(policy->family,
                                              &policy->family->handlers.on_download),
      std::make_shared<DownloadGate>([view](const std::string& uri, const std::string& referrer) {
        return admit_download(*policy_of(view), uri, referrer);
      }));
}

}  // namespace

void connect_web_policy(WebKitWebView* view, WebPolicyHandlers handlers,
                        std::vector<std::string> own_origins, std::string popup_title) {
  // Pop-ups share the view's content manager, and with it these scripts.
  sandbox_foreign_frames(webkit_web_view_get_user_content_manager(view),
                         storage_access_refused_in_frames());
  connect(view,
          std::make_shared<Family>(Family{.handlers = std::move(handlers),
                                          .own_origins = std::move(own_origins),
                                          .early_origins = {},
                                          .new_windows = GestureBudget(kNewWindowPolicy),
                                          .hand_offs = GestureBudget(kHandOffPolicy),
                                          .downloads = {.tokens = kDownloads.burst},
                                          .popup_title = std::move(popup_title)}),
          /*popup=*/false);
}

std::optional<CurrentUrl> committed_page(WebKitWebView* view) {
  // The history's current entry: it moves when a load commits and when the
  // page changes its own address (history.pushState, a fragment), but not for
  // a load still under way, and it outlives the view's web process.
  WebKitBackForwardListItem* item =
      webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view));
  const char* uri = item ? webkit_back_forward_list_item_get_uri(item) : nullptr;
  if (!uri || !*uri) return std::nullopt;
  const ViewPolicy* policy = policy_of(view);
  return CurrentUrl{.url = uri, .load_failed = policy && policy->error_page_uri == uri};
}

void load_as_the_shell(WebKitWebView* view, const std::string& uri) {
  if (ViewPolicy* policy = policy_of(view)) {
    policy->shell_loads.push_back(uri);
    // Loads WebKit never asked about (replaced by the next) are not kept.
    if (policy->shell_loads.size() > kRememberedNavigations) {
      policy->shell_loads.erase(policy->shell_loads.begin());
    }
  }
  webkit_web_view_load_uri(view, uri.c_str());
}

void open_connection_early(WebKitWebView* view, const std::string& origin) {
  ViewPolicy* policy = policy_of(view);
  if (!policy) return;
  // The engine opens the connection when a top-level load is asked for, before
  // a web process runs to make the request. This load asks for an address of
  // the origin that nobody else uses, and its policy decision refuses it: the
  // connection is all it leaves behind.
  const GCharPtr nonce(g_uuid_string_random());
  policy->connection_opener = origin + "/?kx-connection=" + nonce.get();
  webkit_web_view_load_uri(view, policy->connection_opener->c_str());
}

void refuse_foreign_web_navigations(WebKitWebView* view, std::vector<std::string> origins) {
  if (ViewPolicy* policy = policy_of(view)) policy->family->early_origins = std::move(origins);
}

void rely_on_the_filter(WebKitWebView* view) {
  if (ViewPolicy* policy = policy_of(view)) policy->family->early_origins.reset();
}

}  // namespace kx::host::gtk
