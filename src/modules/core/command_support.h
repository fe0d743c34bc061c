#pragma once
// Small pieces every core module's commands share.
#include <optional>
#include <string>
#include <utility>

#include "base/json.h"
#include "base/result.h"
#include "bridge/args.h"
#include "runtime/invoke.h"
#include "runtime/shell_error.h"

namespace velquor::modules::core {

using bridge::take;

// Resolves with the value, or rejects with the platform error's text.
template <class T>
void reply(const runtime::Invocation& invocation, const Result<T, runtime::ShellError>& outcome) {
  if (outcome) {
    invocation.resolver.resolve(Json(*outcome));
  } else {
    invocation.resolver.reject_text(outcome.error().text);
  }
}

}  // namespace velquor::modules::core
