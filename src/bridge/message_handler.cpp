#include "bridge/message_handler.h"

#include <fmt/format.h>

#include "bridge/caller_address.h"
#include "bridge/channel.h"
#include "bridge/dispatch.h"
#include "bridge/message_reader.h"
#include "bridge/page_input.h"
#include "bridge/scripts/init_script.h"
#include "bridge/scripts/reply_script.h"
#include "bridge/scripts/script_template.h"

namespace velquor::bridge {
namespace {

std::string byte_array_json(const std::string& bytes) {
  std::string out = "[";
  // A byte needs at most three digits and a comma, so this is enough for any content: the bytes 0
  // and 255 give "[0,255]", 7 characters of the 10 reserved.
  out.reserve(bytes.size() * 4 + 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) out += ',';
    // Where char is signed, the byte 0xFF would come out as -1 without the cast.
    out += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  out += ']';
  return out;
}

// Answers by reply scripts; successful objects, arrays and bytes go through a callback channel
// when one may carry them, so that large answers are fetched instead of evaluated.
runtime::ReplySink message_sink(const runtime::AppHandle& app, const runtime::WebviewRef& webview,
                                runtime::CallbackId callback, runtime::CallbackId error, bool channel_allowed) {
  return [app, webview, callback, error, channel_allowed](runtime::BridgeReply reply) {
    // Failures are evaluated directly whatever their size and go to the error id, never through a
    // channel.
    if (!reply.ok) {
      const auto failure = reply.failure.dump(-1, ' ', false, Json::error_handler_t::replace);
      app.evaluate_script(webview.label, reply_script(error, to_js_expression(failure)));
      return;
    }
    auto& body = reply.body;
    if (body.kind == runtime::ReplyBody::Kind::raw) {
      if (channel_allowed) {
        callback_channel(app, webview, callback)->send_raw(std::move(body.data));
      } else {
        // With no channel to carry them, bytes reach the page as an array of numbers.
        app.evaluate_script(webview.label, reply_script(callback, to_js_expression(byte_array_json(body.data))));
      }
      return;
    }
    // The data is JSON text, so its first character tells an object or array without parsing.
    // Strings, numbers, booleans and null are evaluated directly.
    const bool structured = !body.data.empty() && (body.data.front() == '{' || body.data.front() == '[');
    if (structured && channel_allowed) {
      callback_channel(app, webview, callback)->send_json(std::move(body.data));
    } else {
      app.evaluate_script(webview.label, reply_script(callback, to_js_expression(body.data)));
    }
  };
}

void dispatch_message(const runtime::AppHandle& app, const Endpoint& endpoint, Message message,
                      const std::string& sender_url) {
  BridgeRequest request;
  if (auto origin = parse_caller_address(sender_url)) {
    request.origin = std::move(*origin);
  } else {
    // A document without a parseable address cannot be one of the shell's own: it stays remote.
    request.origin.scheme = "about";
    request.origin.path = "blank";
    request.origin.opaque_path = true;
  }
  const bool channel_allowed = message.cmd != fetch_channel_data_command && !message.custom_protocol_ipc_blocked;
  auto sink = message_sink(app, endpoint.webview, message.callback, message.error, channel_allowed);
  request.command = std::move(message.cmd);
  request.body = std::move(message.payload);
  request.headers = std::move(message.headers);
  request.invoke_key = std::move(message.invoke_key);
  dispatch(app, endpoint, std::move(request), std::move(sink));
}

void report_unreadable(const runtime::AppHandle& app, const runtime::WebviewRef& webview, const std::string& error) {
  app.evaluate_script(webview.label, "console.error(" + json_string_text(error) + ")");
}

void answer_parsed(const runtime::AppHandle& app, const Endpoint& endpoint, Result<Message, std::string> message,
                   const std::string& sender_url) {
  if (!message) {
    report_unreadable(app, endpoint.webview, message.error());
    return;
  }
  dispatch_message(app, endpoint, std::move(*message), sender_url);
}

}  // namespace

void handle_message(const runtime::AppHandle& app, const std::shared_ptr<const Endpoint>& endpoint, PageInput& input,
                    std::string text, std::string sender_url) {
  if (text.size() > platform::max_page_input) {
    report_unreadable(app, endpoint->webview, fmt::format("message larger than {} bytes", platform::max_page_input));
    return;
  }
  if (input.reads_at_once(text.size())) {
    answer_parsed(app, *endpoint, read_message(text), sender_url);
    return;
  }
  input.read_aside([app, endpoint, text = std::move(text), sender_url = std::move(sender_url)]() mutable
                       -> std::function<void()> {
    auto message = read_message(text);
    std::string().swap(text);
    return [app, endpoint, message = std::move(message), sender_url = std::move(sender_url)]() mutable {
      answer_parsed(app, *endpoint, std::move(message), sender_url);
    };
  });
}

std::function<void(std::string, std::string)> make_message_handler(runtime::AppHandle app,
                                                                   std::shared_ptr<const Endpoint> endpoint) {
  auto input = std::make_shared<PageInput>(app);
  return [app = std::move(app), endpoint = std::move(endpoint), input](std::string message, std::string sender_url) {
    handle_message(app, endpoint, *input, std::move(message), std::move(sender_url));
  };
}

}  // namespace velquor::bridge
