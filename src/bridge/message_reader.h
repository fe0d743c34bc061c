#pragma once
// A posted message's text as the message transport reads it.
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "runtime/invoke.h"

namespace velquor::bridge {

// One posted message: the six values of the page's transport script.
struct Message {
  std::string cmd;
  runtime::CallbackId callback = 0;
  runtime::CallbackId error = 0;
  Json payload;
  runtime::HeaderList headers;
  bool custom_protocol_ipc_blocked = false;
  std::string invoke_key;

  bool operator==(const Message&) const = default;
};

// The Message object, or the same six values as an array in field order; the error is the
// reader's description or the type error of the first field that does not fit.
Result<Message, std::string> read_message(std::string_view text);

// The same through the JSON reader alone.
Result<Message, std::string> read_message_as_json(std::string_view text);

// The message exactly as the transport script writes it (members in its order, no spaces, ids
// as plain decimals, strings of printable ASCII without escapes, options holding only
// customProtocolIpcBlocked), read without building the envelope as a JSON value; the payload
// still goes through the JSON reader. Any other text gives nothing, and read_message takes the
// JSON reader's way, so both ways always agree.
std::optional<Message> read_transport_message(std::string_view text);

}  // namespace velquor::bridge
