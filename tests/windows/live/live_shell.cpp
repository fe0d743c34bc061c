#include "live_shell.h"

#include "app/backend_choice.h"
#include "app/composition.h"
#include "embedded/live_pages.h"
#include "os/process.h"
#include "runtime/context_thread.h"

namespace velquor::live_tests {
namespace {

// The program's own assets plus the test's pages under "/<file name>".
const context::AssetTable& assets_and_live_pages(const context::AssetTable& program) {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> out;
    for (const auto& page : pages::files) out.push_back("/" + std::string(page.name));
    return out;
  }();
  static const context::AssetTable table = [&] {
    auto entries = program.entries();
    for (std::size_t i = 0; i < pages::file_count; ++i) entries.emplace_back(keys[i], pages::files[i].data);
    return context::AssetTable(std::move(entries));
  }();
  return table;
}

}  // namespace

void run_live_shell(int argc, char** argv, const std::string& url) {
  os::capture_arguments(argc, argv);
  auto backend = app::make_backend();
  std::string invoke_key = app::draw_invoke_key();
  runtime::Builder builder = app::make_builder(backend->profile());
  context::Context context = runtime::build_context(context::make_context);
  context.assets = &assets_and_live_pages(*context.assets);
  context.config.windows.at(0).url = url;
  runtime::App application =
      app::build_or_exit(std::move(builder), app::make_parts(std::move(backend), std::move(context), std::move(invoke_key)));
  app::run_and_exit(application);
}

}  // namespace velquor::live_tests
