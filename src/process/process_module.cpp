/*
 * Both commands only ask the loop to end; App::run then does the clean-up and any re-launch once
 * the loop has returned. If the request is refused, the handler does that last work itself. Each
 * handler keeps its own AppHandle copy.
 */
#include "process/process_module.h"

#include "bridge/args.h"
#include "bridge/command_table.h"
#include "os/process.h"
#include "runtime/app.h"
#include "runtime/relaunch.h"

namespace velquor::process {
namespace {

void exit_command(const runtime::AppHandle& app, runtime::Invocation& invocation) {
  bridge::Args args(invocation, "exit");
  auto code = args.required<std::int32_t>("code");
  // When code cannot be read as an std::int32_t, the page gets the error and the loop is left
  // running.
  if (!code) return invocation.resolver.reject_text(code.error());
  if (!app.request_exit(*code)) {
    app.pre_exit_cleanup();
    os::exit_now(*code);
  }
  // The loop acts on the request only after this command has returned, so the page is answered
  // first.
  invocation.resolver.resolve_null();
}

void restart_command(const runtime::AppHandle& app, runtime::Invocation& invocation) {
  if (!app.request_restart()) {
    app.pre_exit_cleanup();
    runtime::relaunch_and_exit(app.args());
  }
  invocation.resolver.resolve_null();
}

}  // namespace

runtime::Module process_module() {
  return bridge::make_module("process", [](const runtime::AppHandle& app) {
    return bridge::CommandList{
        {"exit", [app](runtime::Invocation& invocation) { exit_command(app, invocation); }},
        {"restart", [app](runtime::Invocation& invocation) { restart_command(app, invocation); }},
    };
  });
}

}  // namespace velquor::process
