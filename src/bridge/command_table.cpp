/*
 * Builds runtime modules out of lists of named functions and supplies the helpers those functions
 * answer with. A call scans the module's list for the invocation's command and runs the match;
 * false tells the dispatcher that nothing ran. The list is either fixed when the module is made,
 * or empty until set-up fills it and empty again after exit.
 */
#include "bridge/command_table.h"

namespace velquor::bridge {
namespace {

bool run_named(const CommandList& commands, runtime::Invocation& invocation) {
  // The scan goes in list order, so with a duplicate name the earlier entry wins. True means the
  // command was started, not that it succeeded.
  for (const auto& [name, command] : commands) {
    if (name == invocation.command) {
      command(invocation);
      return true;
    }
  }
  return false;
}

}  // namespace

runtime::Module make_module(std::string name, CommandList commands) {
  runtime::Module module;
  module.name = std::move(name);
  // A std::function must be copyable; behind a shared pointer, copies of the handler share one
  // list.
  module.handle = [commands = std::make_shared<const CommandList>(std::move(commands))](
                      runtime::Invocation& invocation) { return run_named(*commands, invocation); };
  return module;
}

runtime::Module make_module(std::string name,
                            std::function<CommandList(const runtime::AppHandle&)> commands) {
  // Filled by the set-up step, which runs before the loop starts and so before any call.
  auto table = std::make_shared<CommandList>();
  runtime::Module module;
  module.name = std::move(name);
  module.handle = [table](runtime::Invocation& invocation) { return run_named(*table, invocation); };
  module.setup = [table, build = std::move(commands)](const runtime::AppHandle& app,
                                                       const Json&) -> Result<void, std::string> {
    *table = build(app);
    return {};
  };
  // The commands hold the application handle; dropping them when the loop has ended lets the
  // application's state go.
  module.on_event = [table](const runtime::AppHandle&, const runtime::RunEvent& event) {
    if (event.kind == runtime::RunEvent::Kind::exit) table->clear();
  };
  return module;
}

void spawn_command(const runtime::AppHandle& app, runtime::Invocation& invocation, Command body) {
  // The caller's invocation is moved from here and must not be used afterwards. The lambda is
  // mutable because body takes a non-const reference.
  app.spawn([moved = std::move(invocation), body = std::move(body)]() mutable { body(moved); });
}

Command asynchronous(runtime::AppHandle app, Command body) {
  // Each call copies body, so the command can run again while an earlier call is still working.
  return [app = std::move(app), body = std::move(body)](runtime::Invocation& invocation) {
    spawn_command(app, invocation, body);
  };
}

void answer(const runtime::Invocation& invocation, const Result<Json, std::string>& outcome) {
  if (outcome) {
    invocation.resolver.resolve(*outcome);
  } else {
    invocation.resolver.reject_text(outcome.error());
  }
}

void answer(const runtime::Invocation& invocation, const Result<Json, runtime::ShellError>& outcome) {
  if (outcome) {
    invocation.resolver.resolve(*outcome);
  } else {
    invocation.resolver.reject_text(outcome.error().text);
  }
}

std::string state_not_managed_text(std::string_view field, std::string_view command) {
  return fmt::format(
      "state not managed for field `{}` on command `{}`. You must call `.manage()` before using this "
      "command",
      field, command);
}

}  // namespace velquor::bridge
