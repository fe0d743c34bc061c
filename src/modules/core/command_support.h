#pragma once
// Small pieces every core module's commands share.
#include <optional>
#include <string>
#include <utility>

#include "base/json.h"
#include "base/result.h"
#include "runtime/invoke.h"
#include "runtime/shell_error.h"

namespace velquor::modules::core {

// The decoded argument, or nothing after rejecting the call with the argument's error text.
template <class T>
std::optional<T> take(const runtime::Invocation& invocation, Result<T, std::string> decoded) {
  if (!decoded) {
    invocation.resolver.reject_text(decoded.error());
    return std::nullopt;
  }
  return std::optional<T>(std::move(*decoded));
}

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
