// Velquor desktop: composes the application and runs it until one of its exit paths ends the
// process.
#include "app/backend_choice.h"
#include "app/composition.h"
#include "app/single_instance.h"
#include "os/process.h"
#include "runtime/context_thread.h"

int main(int argc, char** argv) {
  using namespace velquor;
  os::capture_arguments(argc, argv);
  // Before anything else: a second start only brings the running program to the front.
  auto instance = app::claim_single_instance_or_exit();
  auto backend = app::make_backend();
  std::string invoke_key = app::draw_invoke_key();
  runtime::Builder builder = app::make_builder(backend->profile());
  context::Context context = runtime::build_context(context::make_context);
  runtime::App application =
      app::build_or_exit(std::move(builder), app::make_parts(std::move(backend), std::move(context), std::move(invoke_key)));
  if (instance) app::answer_later_starts(*instance, application.handle());
  app::run_and_exit(application);
}
