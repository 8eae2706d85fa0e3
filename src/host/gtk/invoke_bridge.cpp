#include "host/gtk/invoke_bridge.h"

#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "host/gtk/gobject_ptr.h"

namespace kx::resources {
extern const std::string_view kInvokePage;
extern const std::string_view kInvokeRelay;
}  // namespace kx::resources

// A handler registered in the page's own script world is reachable from every
// frame, and WebKit does not say which frame posted. So the handler lives in a
// script world of the shell's own, where the only script is the relay, and the
// relay is injected into top-level documents only: an embedded frame has no
// code in that world and no way into it, and the address the relay reports is
// read where page scripts cannot change it.

namespace kx::host::gtk {
namespace {

constexpr const char* kHandlerName = "korvexaInvoke";
constexpr const char* kWorldName = "korvexa-bridge";

struct Bridge {
  InvokeHandler on_invoke;
  std::function<void(std::function<void()>)> dispatch;
};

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

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* raw,
                    gpointer data) {
  auto* bridge = static_cast<Bridge*>(data);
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
  bridge->on_invoke(*message, [reply, context, dispatch, answered](Result<std::string> result) {
    if (answered->exchange(true)) return;
    dispatch([reply, context, result = std::move(result)] { settle(reply, context, result); });
  });
  return TRUE;
}

}  // namespace

void install_invoke_bridge(WebKitUserContentManager* content, InvokeHandler on_invoke,
                           std::function<void(std::function<void()>)> dispatch) {
  auto* bridge = new Bridge{std::move(on_invoke), std::move(dispatch)};
  g_signal_connect_data(
      content, "script-message-with-reply-received::korvexaInvoke", G_CALLBACK(on_message), bridge,
      [](gpointer p, GClosure*) { delete static_cast<Bridge*>(p); }, GConnectFlags(0));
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
