#pragma once
// One page command on its way through the shell: the request body, the reply, the one-shot
// resolver that answers it and the invocation a module receives.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/http_header.h"
#include "base/json.h"
#include "context/access_table.h"

namespace velquor::runtime {

using CallbackId = std::uint32_t;
using base::HeaderList;

struct RawBytes {
  std::string bytes;
  bool operator==(const RawBytes&) const = default;
};

// A request body: a JSON value, or raw bytes sent as application/octet-stream.
using RequestBody = std::variant<Json, RawBytes>;

// A successful answer: JSON text already written, or raw bytes.
struct ReplyBody {
  enum class Kind { json, raw };
  Kind kind = Kind::json;
  std::string data;

  static ReplyBody json_text(std::string text) { return {Kind::json, std::move(text)}; }
  static ReplyBody raw(std::string bytes) { return {Kind::raw, std::move(bytes)}; }
  bool operator==(const ReplyBody&) const = default;
};

// The outcome of one command: success with a body, or failure with a JSON value (as a rule a
// JSON string holding the error text).
struct BridgeReply {
  bool ok = true;
  ReplyBody body;
  Json failure;

  static BridgeReply success(ReplyBody body) { return {true, std::move(body), nullptr}; }
  static BridgeReply error(Json value) { return {false, {}, std::move(value)}; }
};

// Delivers a reply to the page by the transport the request came by. Called at most once.
using ReplySink = std::function<void(BridgeReply)>;

// Answers a command once. Clones share one slot: the first completion answers, later ones do
// nothing. Thread-safe; may move to a worker thread.
class Resolver {
 public:
  Resolver() = default;
  explicit Resolver(ReplySink sink);

  void resolve(const Json& value) const;
  void resolve_null() const { resolve(Json()); }
  void reject(Json value) const;
  void reject_text(std::string text) const { reject(Json(std::move(text))); }
  void respond(BridgeReply reply) const;

 private:
  struct Slot;
  std::shared_ptr<Slot> slot_;
};

struct WebviewRef {
  std::string label;
  std::string window_label;
};

// What a module's command handler receives.
struct Invocation {
  WebviewRef webview;
  std::string command;  // the command name, without the "plugin:<module>|" prefix
  RequestBody body;
  HeaderList headers;
  // The access table's entries that granted the call (the table lives as long as the program);
  // absent when the check was skipped.
  std::optional<std::vector<const context::AccessEntry*>> grants;
  Resolver resolver;

  // The first value of a request header, names compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

}  // namespace velquor::runtime
