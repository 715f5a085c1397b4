// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/page_channel.h"

#include <memory>

#include "app/bridge_protocol.h"
#include "app/link_policy.h"
#include "app/webkit_compat.h"

namespace tavrik::app {

namespace {

struct Channel {
  WebKitWebView* view;
  PageChannelSetup setup;
  PageReceiver receive;
};

void send_reply(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text) {
  g_autoptr(JSCValue) value = jsc_value_new_string(context, text.c_str());
  webkit_script_message_reply_return_value(reply, value);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
  const auto* channel = static_cast<const Channel*>(data);
  JSCContext* context = jsc_value_get_context(message);
  // Only the app's own page may use the channel; the view never shows another, but a
  // message that still comes from elsewhere is refused before it is read.
  const char* page_uri = webkit_web_view_get_uri(channel->view);
  if (!page_uri || !is_app_uri(page_uri)) {
    send_reply(reply, context, encode_reply(fail(std::string(channel->setup.refusal))));
    return TRUE;
  }
  if (!jsc_value_is_string(message)) {
    send_reply(reply, context, encode_reply(fail(std::string(channel->setup.malformed))));
    return TRUE;
  }
  // With its length: a NUL inside must be refused, not cut the message short.
  g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(message);
  gsize size = 0;
  const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  const std::string body(text ? text : "", size);

  // The answer may come later, from the main loop: the reply and its context are held
  // until then, and let go once it has been sent.
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  channel->receive(body, [reply, context](const Result<Json>& result) {
    send_reply(reply, context, encode_reply(result));
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  });
  return TRUE;
}

}  // namespace

void add_page_script(WebKitWebView* view, const std::string& script) {
  // Built in place: GCC 12 misreads the move out of a temporary `std::string + "/*"` here
  // as a read past the end (-Warray-bounds); the text is the same.
  std::string pattern(kAppOrigin);
  pattern += "/*";
  const gchar* allow[] = {pattern.c_str(), nullptr};
  g_autoptr(WebKitUserScript) user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view),
                                         user_script);
}

void add_page_channel(WebKitWebView* view, PageChannelSetup setup, PageReceiver receive) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  compat::register_reply_handler(content, setup.handler);
  add_page_script(view, setup.script);

  const std::string signal = std::string("script-message-with-reply-received::") + setup.handler;
  auto* channel = new Channel{view, std::move(setup), std::move(receive)};
  g_signal_connect_data(
      content, signal.c_str(), G_CALLBACK(on_message), channel,
      [](gpointer data, GClosure*) { delete static_cast<Channel*>(data); }, GConnectFlags{});
}

}  // namespace tavrik::app
