#pragma once
// How a module declares its page commands: a table from command name to function, looked up by
// exact name. Synchronous commands answer before they return; asynchronous ones move their
// invocation to the application's executor and answer from there.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>


#include "base/json.h"
#include "base/result.h"
#include "runtime/app.h"
#include "runtime/invoke.h"
#include "runtime/module.h"
#include "runtime/shell_error.h"

namespace velquor::bridge {

// One page command. It owns invocation.resolver and must answer through it (now or later).
using Command = std::function<void(runtime::Invocation&)>;
using CommandList = std::vector<std::pair<std::string, Command>>;

// A module whose handler runs the command named exactly invocation.command, and returns false
// (leaving the resolver untouched) for any other name.
runtime::Module make_module(std::string name, CommandList commands);

// The same for commands that need the application: the list is built once the module's set-up
// runs, with the handle. Before that the module knows no command. To add set-up work of your
// own, wrap the returned module's `setup` (and `on_event`, which drops the commands at Exit)
// and call it first.
runtime::Module make_module(std::string name,
                            std::function<CommandList(const runtime::AppHandle&)> commands);

// Moves invocation to the executor and runs body there; body answers through the resolver.
void spawn_command(const runtime::AppHandle& app, runtime::Invocation& invocation, Command body);

// A command that always runs body on the executor (see spawn_command).
Command asynchronous(runtime::AppHandle app, Command body);

// Answers with the value or rejects with the error text as a JSON string.
void answer(const runtime::Invocation& invocation, const Result<Json, std::string>& outcome);
void answer(const runtime::Invocation& invocation, const Result<Json, runtime::ShellError>& outcome);

// The "state not managed" text for a command that needs managed state nobody registered.
std::string state_not_managed_text(std::string_view field, std::string_view command);

// The managed state T, or nothing after rejecting the call with the "state not managed" text.
template <class T>
std::shared_ptr<T> managed_state(const runtime::AppHandle& app, const runtime::Invocation& invocation,
                                 std::string_view field) {
  auto value = app.state<T>();
  if (!value) invocation.resolver.reject_text(state_not_managed_text(field, invocation.command));
  return value;
}

}  // namespace velquor::bridge
