#include "host/gtk/invoke_bridge.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "common/gobject_ptr.h"
#include "resources/kInvokePage.h"
#include "resources/kInvokeRelay.h"

// A handler registered in the page's own script world is reachable from every
// frame, and WebKit does not say which frame posted. So the handler lives in a
// script world of the shell's own, where the only script is the relay, and the
// relay is injected into top-level documents only: an embedded frame has no
// code in that world and no way into it, and the address the relay reports is
// read where page scripts cannot change it.
//
// Nor does WebKit say which view posted, and a pop-up always shares the user
// content manager of the view that opened it (WebKitGTK 2.50 builds a related
// view's page with its opener's, whatever manager the view is given), so its
// documents get the relay too. Each call therefore names a token that only the
// calling document's relay holds while the call is open; before anything else
// the host asks the window's own view, in the shell's world of its top-level
// document, whether it holds that token. Only then is the call the window's.

namespace kx::host::gtk {
namespace {

constexpr const char* kHandlerName = "korvexaInvoke";
constexpr const char* kWorldName = kShellWorld;
// The relay's tokens: 128 random bits as 32 lower-case hexadecimal digits.
constexpr std::size_t kTokenLength = 32;

struct Bridge {
  GWeakPtr<WebKitWebView> view;
  InvokeHandler on_invoke;
  std::function<void(std::function<void()>)> dispatch;

  Bridge(WebKitWebView* v, InvokeHandler handler, std::function<void(std::function<void()>)> d)
      : view(v), on_invoke(std::move(handler)), dispatch(std::move(d)) {}
};

using BridgePtr = std::shared_ptr<Bridge>;

struct ReplyFree {
  void operator()(WebKitScriptMessageReply* r) const { webkit_script_message_reply_unref(r); }
};
using ReplyPtr = std::shared_ptr<WebKitScriptMessageReply>;

void settle(const ReplyPtr& reply, const std::shared_ptr<JSCContext>& context,
            const Result<std::string>& result) {
  if (result) {
    GObjectPtr<JSCValue> value(jsc_value_new_string(context.get(), result->c_str()));
    webkit_script_message_reply_return_value(reply.get(), value.get());
  } else {
    webkit_script_message_reply_return_error_message(reply.get(), result.error().c_str());
  }
}

bool well_formed_token(std::string_view token) {
  if (token.size() != kTokenLength) return false;
  for (char c : token) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// A call waiting for the window's view to say whether it made it.
struct PendingCall {
  BridgePtr bridge;
  InvokeMessage message;
  CommandReply reply;
};

void hand_over(const PendingCall& call, bool from_window) {
  call.bridge->on_invoke(call.message, from_window, call.reply);
}

void on_holds_answered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
  GError* raw = nullptr;
  GObjectPtr<JSCValue> value(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &raw));
  GErrorPtr error(raw);
  // Anything but a plain true (the document changed meanwhile, the view went
  // away, the relay is not there) leaves the call nobody's.
  const bool held = value && jsc_value_is_boolean(value.get()) && jsc_value_to_boolean(value.get());
  hand_over(*call, held);
}

void ask_view(std::unique_ptr<PendingCall> call) {
  GObjectPtr<WebKitWebView> view = call->bridge->view.get();
  if (!view || !well_formed_token(call->message.caller_token)) {
    hand_over(*call, false);
    return;
  }
  const std::string script = "typeof __kxRelayHolds === 'function' && __kxRelayHolds('" +
                             call->message.caller_token + "') === true";
  webkit_web_view_evaluate_javascript(view.get(), script.c_str(), gssize(script.size()), kWorldName,
                                      nullptr, nullptr, on_holds_answered, call.release());
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* raw,
                    gpointer data) {
  const BridgePtr& bridge = *static_cast<BridgePtr*>(data);
  const ReplyPtr reply(webkit_script_message_reply_ref(raw), ReplyFree{});
  const std::shared_ptr<JSCContext> context(
      static_cast<JSCContext*>(g_object_ref(jsc_value_get_context(value))), GObjectUnref{});
  std::optional<InvokeMessage> message;
  if (jsc_value_is_string(value)) {
    GCharPtr text(jsc_value_to_string(value));
    message = parse_invoke_message(text.get());
  }
  if (!message) {
    settle(reply, context, fail("malformed call"));
    return TRUE;
  }
  auto dispatch = bridge->dispatch;
  // Whoever answers, from whichever thread, the promise is settled once, on
  // the main thread, where WebKit's objects live.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  CommandReply once = [reply, context, dispatch, answered](Result<std::string> result) {
    if (answered->exchange(true)) return;
    dispatch([reply, context, result = std::move(result)] { settle(reply, context, result); });
  };
  ask_view(std::make_unique<PendingCall>(
      PendingCall{.bridge = bridge, .message = std::move(*message), .reply = std::move(once)}));
  return TRUE;
}

}  // namespace

void install_invoke_bridge(WebKitWebView* view, InvokeHandler on_invoke,
                           std::function<void(std::function<void()>)> dispatch) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  auto* bridge =
      new BridgePtr(std::make_shared<Bridge>(view, std::move(on_invoke), std::move(dispatch)));
  g_signal_connect_data(
      content, "script-message-with-reply-received::korvexaInvoke", G_CALLBACK(on_message), bridge,
      [](gpointer p, GClosure*) { delete static_cast<BridgePtr*>(p); }, GConnectFlags(0));
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName,
                                                                         kWorldName);
  const std::string relay(resources::kInvokeRelay);
  const std::string page(resources::kInvokePage);
  WebKitUserScript* relay_script = webkit_user_script_new_for_world(
      relay.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorldName, nullptr, nullptr);
  WebKitUserScript* page_script =
      webkit_user_script_new(page.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, relay_script);
  webkit_user_content_manager_add_script(content, page_script);
  webkit_user_script_unref(relay_script);
  webkit_user_script_unref(page_script);
}

}  // namespace kx::host::gtk
