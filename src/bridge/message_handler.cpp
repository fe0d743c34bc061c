#include "bridge/message_handler.h"

#include <fmt/format.h>

#include "bridge/caller_address.h"
#include "bridge/channel.h"
#include "bridge/dispatch.h"
#include "bridge/json_reader.h"
#include "bridge/page_input.h"
#include "bridge/scripts/init_script.h"
#include "bridge/scripts/reply_script.h"
#include "bridge/scripts/script_template.h"

namespace velquor::bridge {
namespace {

// One posted message: the six values of the page's transport script.
struct Message {
  std::string cmd;
  runtime::CallbackId callback = 0;
  runtime::CallbackId error = 0;
  Json payload;
  runtime::HeaderList headers;
  bool custom_protocol_ipc_blocked = false;
  std::string invoke_key;
};

constexpr std::size_t message_fields = 6;
constexpr std::string_view field_names[message_fields] = {"cmd",     "callback", "error",
                                                          "payload", "options",  "__SHELL_INVOKE_KEY__"};

Result<void, std::string> read_options(const Json& options, Message& message) {
  if (options.is_null()) return {};
  if (!options.is_object()) return make_unexpected(invalid_type(options, "struct RequestOptions"));
  if (auto headers = options.find("headers"); headers != options.end() && !headers->is_null()) {
    auto decoded = ArgDecoder<runtime::HeaderList>::decode(*headers);
    if (!decoded) return make_unexpected(decoded.error());
    message.headers = std::move(*decoded);
  }
  if (auto blocked = options.find("customProtocolIpcBlocked"); blocked != options.end() && !blocked->is_null()) {
    if (!blocked->is_boolean()) return make_unexpected(invalid_type(*blocked, "a boolean"));
    message.custom_protocol_ipc_blocked = blocked->get<bool>();
  }
  return {};
}

// Reads field i of the message from value (absent: nullptr, allowed for "options" only); the
// payload is moved out of it.
Result<void, std::string> read_field(std::size_t i, Json* value, Message& message) {
  if (!value) {
    if (i == 4) return {};
    return make_unexpected(fmt::format("missing field `{}`", field_names[i]));
  }
  switch (i) {
    case 0:
    case 5: {
      auto text = ArgDecoder<std::string>::decode(*value);
      if (!text) return make_unexpected(text.error());
      (i == 0 ? message.cmd : message.invoke_key) = std::move(*text);
      return {};
    }
    case 1:
    case 2: {
      auto id = ArgDecoder<std::uint32_t>::decode(*value);
      if (!id) return make_unexpected(id.error());
      (i == 1 ? message.callback : message.error) = *id;
      return {};
    }
    case 3:
      message.payload = std::move(*value);
      return {};
    default:
      return read_options(*value, message);
  }
}

// The Message object, or the same six values as an array in field order.
Result<Message, std::string> parse_message(std::string_view text) {
  auto json = parse_json(text);
  if (!json) return make_unexpected(json.error());
  Message message;
  if (json->is_object()) {
    for (std::size_t i = 0; i < message_fields; ++i) {
      auto found = json->find(field_names[i]);
      auto read = read_field(i, found == json->end() ? nullptr : &found.value(), message);
      if (!read) return make_unexpected(read.error());
    }
    return message;
  }
  if (json->is_array()) {
    if (json->size() != message_fields) {
      return make_unexpected(fmt::format("invalid length {}, expected struct Message with 6 elements", json->size()));
    }
    for (std::size_t i = 0; i < message_fields; ++i) {
      auto read = read_field(i, &(*json)[i], message);
      if (!read) return make_unexpected(read.error());
    }
    return message;
  }
  return make_unexpected(invalid_type(*json, "struct Message"));
}

std::string byte_array_json(const std::string& bytes) {
  std::string out = "[";
  out.reserve(bytes.size() * 4 + 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) out += ',';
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
        app.evaluate_script(webview.label, reply_script(callback, to_js_expression(byte_array_json(body.data))));
      }
      return;
    }
    const bool structured = !body.data.empty() && (body.data.front() == '{' || body.data.front() == '[');
    if (structured && channel_allowed) {
      callback_channel(app, webview, callback)->send_json(std::move(body.data));
    } else {
      app.evaluate_script(webview.label, reply_script(callback, to_js_expression(body.data)));
    }
  };
}

void dispatch_message(const runtime::AppHandle& app, const runtime::WebviewRef& webview,
                      const base::Url& asset_origin, Message message, const std::string& sender_url) {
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
  auto sink = message_sink(app, webview, message.callback, message.error, channel_allowed);
  request.command = std::move(message.cmd);
  request.body = std::move(message.payload);
  request.headers = std::move(message.headers);
  request.invoke_key = std::move(message.invoke_key);
  dispatch(app, webview, asset_origin, std::move(request), std::move(sink));
}

void report_unreadable(const runtime::AppHandle& app, const runtime::WebviewRef& webview, const std::string& error) {
  app.evaluate_script(webview.label, "console.error(" + json_string_text(error) + ")");
}

void answer_parsed(const runtime::AppHandle& app, const runtime::WebviewRef& webview, const base::Url& asset_origin,
                   Result<Message, std::string> message, const std::string& sender_url) {
  if (!message) {
    report_unreadable(app, webview, message.error());
    return;
  }
  dispatch_message(app, webview, asset_origin, std::move(*message), sender_url);
}

}  // namespace

void handle_message(const runtime::AppHandle& app, const runtime::WebviewRef& webview,
                    const base::Url& asset_origin, PageInput& input, std::string text, std::string sender_url) {
  if (text.size() > platform::max_page_input) {
    report_unreadable(app, webview, fmt::format("message larger than {} bytes", platform::max_page_input));
    return;
  }
  if (input.reads_at_once(text.size())) {
    answer_parsed(app, webview, asset_origin, parse_message(text), sender_url);
    return;
  }
  input.read_aside([app, webview, asset_origin, text = std::move(text), sender_url = std::move(sender_url)]() mutable
                       -> std::function<void()> {
    auto message = parse_message(text);
    std::string().swap(text);
    return [app, webview, asset_origin, message = std::move(message), sender_url = std::move(sender_url)]() mutable {
      answer_parsed(app, webview, asset_origin, std::move(message), sender_url);
    };
  });
}

std::function<void(std::string, std::string)> make_message_handler(runtime::AppHandle app,
                                                                   runtime::WebviewRef webview,
                                                                   base::Url asset_origin) {
  auto input = std::make_shared<PageInput>(app);
  return [app = std::move(app), webview = std::move(webview), asset_origin = std::move(asset_origin),
          input](std::string message, std::string sender_url) {
    handle_message(app, webview, asset_origin, *input, std::move(message), std::move(sender_url));
  };
}

}  // namespace velquor::bridge
