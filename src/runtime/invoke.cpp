#include "runtime/invoke.h"

#include <mutex>

#include "base/http_header.h"
#include "base/mutex.h"

namespace velquor::runtime {

struct Resolver::Slot {
  Mutex mutex;
  ReplySink sink GUARDED_BY(mutex);
};

Resolver::Resolver(ReplySink sink) : slot_(std::make_shared<Slot>()) {
  slot_->sink = std::move(sink);
}

void Resolver::respond(BridgeReply reply) const {
  if (!slot_) return;
  ReplySink sink;
  {
    MutexLock lock(slot_->mutex);
    sink = std::exchange(slot_->sink, nullptr);
  }
  // The sink runs outside the lock: it may evaluate scripts or answer an HTTP request.
  if (sink) sink(std::move(reply));
}

void Resolver::resolve(const Json& value) const {
  // Invalid UTF-8 inside a string is replaced instead of making dump throw.
  respond(BridgeReply::success(ReplyBody::json_text(value.dump(-1, ' ', false, Json::error_handler_t::replace))));
}

void Resolver::reject(Json value) const { respond(BridgeReply::error(std::move(value))); }

std::optional<std::string> Invocation::header(std::string_view name) const {
  const std::string* value = base::find_header(headers, name);
  if (!value) return std::nullopt;
  return *value;
}

}  // namespace velquor::runtime
