// The program as main.cpp composes it, plus what the page-bridge check needs: the check pages in
// the asset table, the main window opening the first of them (or the page named by the first
// argument), and a module "e2e" whose `stream`
// sends channel messages on both sides of the inline limits. Its `forbidden` command is granted
// to nobody.
#include <memory>

#include "app/backend_choice.h"
#include "app/composition.h"
#include "bridge/channel.h"
#include "embedded/e2e_pages.h"
#include "os/process.h"
#include "runtime/context_thread.h"

using namespace velquor;

namespace {

const context::AssetTable& assets_with_pages(const context::AssetTable& program) {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> out;
    for (const auto& file : e2e::pages::files) out.push_back("/" + std::string(file.name));
    return out;
  }();
  static const context::AssetTable table = [&] {
    auto entries = program.entries();
    for (std::size_t i = 0; i < e2e::pages::file_count; ++i) entries.emplace_back(keys[i], e2e::pages::files[i].data);
    return context::AssetTable(std::move(entries));
  }();
  return table;
}

void send_messages(bridge::Channel& channel) {
  for (std::size_t size : {10, 20000, 10, 8191, 8192}) {
    channel.send_json("\"" + std::string(size - 2, 'j') + "\"");  // JSON text of exactly size bytes
  }
  for (std::size_t size : {1023, 1024}) channel.send_raw(std::string(size, 'r'));
}

runtime::Module e2e_module() {
  auto app = std::make_shared<std::optional<runtime::AppHandle>>();
  runtime::Module module;
  module.name = "e2e";
  module.setup = [app](const runtime::AppHandle& handle, const Json&) -> Result<void, std::string> {
    *app = handle;
    return {};
  };
  module.handle = [app](runtime::Invocation& invocation) {
    if (invocation.command == "forbidden") {
      invocation.resolver.resolve(Json("should have been refused"));
      return true;
    }
    if (invocation.command != "stream") return false;
    const auto* body = std::get_if<Json>(&invocation.body);
    auto ref = body && body->contains("channel") ? bridge::ArgDecoder<bridge::ChannelRef>::decode(body->at("channel"))
                                                 : Result<bridge::ChannelRef, std::string>(make_unexpected(std::string("no channel")));
    if (!ref || !*app) {
      invocation.resolver.reject_text(ref ? "not set up" : ref.error());
      return true;
    }
    {
      auto channel = bridge::page_channel(**app, invocation.webview, ref->id);
      send_messages(*channel);
    }  // the last holder lets go: the end marker follows
    invocation.resolver.resolve_null();
    return true;
  };
  return module;
}

}  // namespace

int main(int argc, char** argv) {
  os::capture_arguments(argc, argv);
  auto backend = app::make_backend();
  std::string invoke_key = app::draw_invoke_key();
  runtime::Builder builder = app::make_builder(backend->profile());
  builder.register_module(e2e_module());
  context::Context context = runtime::build_context(context::make_context);
  context.assets = &assets_with_pages(*context.assets);
  // The page to open: the bridge check by default, another of the pages (round_trip.html) by name.
  std::string page = argc > 1 ? argv[1] : "bridge_custom.html";
  context.config.windows.at(0).url = "shell://localhost/" + page;
  context.access.allowed["plugin:e2e|stream"] = context.access.allowed.at("plugin:app|version");
  runtime::App application =
      app::build_or_exit(std::move(builder), app::make_parts(std::move(backend), std::move(context), std::move(invoke_key)));
  app::run_and_exit(application);
}
