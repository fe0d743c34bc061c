#include "updater/page/updater_module.h"

#include <algorithm>
#include <chrono>

#include "base/rfc3339.h"
#include "base/url.h"
#include "bridge/args.h"
#include "bridge/channel.h"
#include "bridge/command_table.h"
#include "updater/check.h"
#include "updater/download.h"
#include "updater/install_update.h"
#include "updater/page/page_resources.h"
#include "updater/update_history.h"
#include "updater/updater.h"

namespace velquor::updater {
namespace {

using bridge::take;
using runtime::Invocation;

RunningProgram running_program(const runtime::AppHandle& app) {
  const auto& package = app.context().package;
  return {package.product_name, package.version, app.args(), program_data_dir(app.context().config.identifier)};
}

// Searches the resources of the calling web view, chosen by its label, so an id has to be one that
// was handed out there. The shared pointer keeps the resource alive for the rest of the command
// even if its id is closed meanwhile.
template <class T>
Result<std::shared_ptr<T>, std::string> lookup(const runtime::AppHandle& app, const Invocation& invocation,
                                               runtime::ResourceId rid) {
  auto found = app.webview_resources(invocation.webview.label)->get<T>(rid);
  if (!found) return make_unexpected(found.error().text);
  return *found;
}

// The page's header list as the request's only headers; the name is checked before the value.
Result<HeaderMap, UpdaterError> exact_headers(const runtime::HeaderList& pairs) {
  HeaderMap headers;
  for (const auto& [name, value] : pairs) {
    // One bad pair refuses the whole list, so a download never goes out with only some of the
    // page's headers.
    if (auto checked = check_header(name, value); !checked) return make_unexpected(checked.error());
    headers.append(name, value);
  }
  return headers;
}

// A page's time-out in milliseconds; one too large for the clock means no practical limit rather
// than a negative one.
std::chrono::milliseconds page_timeout(std::uint64_t milliseconds) {
  // 30000 passes through as 30 seconds; a value above the signed maximum is cut to it before the
  // cast, which would otherwise turn it negative.
  constexpr auto most = static_cast<std::uint64_t>(std::chrono::milliseconds::max().count());
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(std::min(milliseconds, most)));
}

// The page's view of an update, its id still to be filled in. The endpoint's answer is moved in,
// never copied: it came from the network and the stored update has no further use for it.
Json metadata(Update& update) {
  Json reply = Json::object();
  reply["rid"] = nullptr;
  reply["currentVersion"] = update.current_version;
  reply["version"] = update.version;
  reply["date"] = update.date ? Json(base::format_rfc3339(*update.date)) : Json();
  reply["body"] = update.body ? Json(*update.body) : Json();
  reply["rawJson"] = std::move(update.raw_json);
  update.raw_json = Json();
  return reply;
}

// Reads all arguments, builds an updater from the shared settings and the page's changes, and asks
// for an update. A plain return after take relies on take having answered the call already. The
// page gets null when there is no update, otherwise the metadata with the id of the stored pair.
void check(const runtime::AppHandle& app, Invocation& invocation) {
  bridge::Args args(invocation, "check");
  auto headers = take(invocation, args.optional<runtime::HeaderList>("headers"));
  if (!headers) return;
  auto timeout = take(invocation, args.optional<std::uint64_t>("timeout"));
  if (!timeout) return;
  auto proxy = take(invocation, args.optional<std::string>("proxy"));
  if (!proxy) return;
  auto target = take(invocation, args.optional<std::string>("target"));
  if (!target) return;
  std::shared_ptr<const UpdaterSettings> settings = bridge::managed_state<UpdaterSettings>(app, invocation, "state");
  if (!settings) return;

  auto builder = derive_builder(std::move(settings));
  // Headers are added one by one to those the builder already has, unlike in a download, where the
  // page's list replaces them.
  for (const auto& [name, value] : headers->value_or(runtime::HeaderList{})) {
    if (auto added = builder.add_header(name, value); !added) {
      return invocation.resolver.reject_text(added.error().text());
    }
  }
  // The outer value says the argument was read, the inner one that the page gave it; only a given
  // time-out replaces the builder's.
  if (*timeout) builder.set_timeout(page_timeout(**timeout));
  if (*proxy) {
    auto url = base::parse_url(**proxy);
    if (!url) return invocation.resolver.reject_text(url.error());
    builder.set_proxy(url->href());
  }
  if (*target) builder.set_target(**target);

  auto updater = builder.build();
  if (!updater) return invocation.resolver.reject_text(updater.error().text());
  auto update = check_for_update(*updater);
  if (!update) return invocation.resolver.reject_text(update.error().text());
  // Two levels again: an error was rejected above, and an empty optional is the normal answer that
  // nothing newer is offered.
  if (!*update) return invocation.resolver.resolve_null();
  // Must run before the update is moved into the resource. It takes the raw answer out, so the
  // stored update keeps a null raw_json and later commands cannot read it there.
  Json reply = metadata(**update);
  const auto rid = app.webview_resources(invocation.webview.label)
                       ->add(std::make_shared<UpdateResource>(std::move(*updater), std::move(**update)));
  reply["rid"] = rid;
  invocation.resolver.resolve(reply);
}

// What download and download_and_install share: the stored update, the updater that found it with
// the page's changes, and the progress channel.
struct DownloadRequest {
  // Holding the resource itself keeps the update valid through a long download.
  std::shared_ptr<UpdateResource> stored;
  Updater updater;
  std::shared_ptr<bridge::Channel> progress;
};

// Reads the arguments, finds the stored update and applies the page's changes to a copy of its
// updater. On nothing returned, the call has been answered, so the caller just returns.
std::optional<DownloadRequest> prepare_download(const runtime::AppHandle& app, Invocation& invocation,
                                                const bridge::Args& args, bool with_restart_flag) {
  auto rid = take(invocation, args.required<runtime::ResourceId>("rid"));
  if (!rid) return std::nullopt;
  auto channel = take(invocation, args.required<bridge::ChannelRef>("onEvent"));
  if (!channel) return std::nullopt;
  auto headers = take(invocation, args.optional<runtime::HeaderList>("headers"));
  if (!headers) return std::nullopt;
  auto timeout = take(invocation, args.optional<std::uint64_t>("timeout"));
  if (!timeout) return std::nullopt;
  // Stays empty for a plain download, which takes no such flag, and when the page leaves the flag
  // out; the updater's own relaunch then stands.
  std::optional<bool> restart;
  if (with_restart_flag) {
    auto flag = take(invocation, args.optional<bool>("restartAfterInstall"));
    if (!flag) return std::nullopt;
    restart = *flag;
  }
  // The update is looked up before the channel is bound, so a bad id sends the page nothing.
  auto stored = lookup<UpdateResource>(app, invocation, *rid);
  if (!stored) {
    invocation.resolver.reject_text(stored.error());
    return std::nullopt;
  }
  // The updater is copied, so headers, time-out and relaunch set below last for this request only,
  // and a second download from the same id starts from what check stored.
  DownloadRequest request{*stored, (*stored)->updater, nullptr};
  // An absent list keeps the headers used by the check; an empty list is still a list and clears
  // them.
  if (*headers) {
    auto exact = exact_headers(**headers);
    if (!exact) {
      invocation.resolver.reject_text(exact.error().text());
      return std::nullopt;
    }
    request.updater.headers = std::move(*exact);
  }
  if (*timeout) request.updater.timeout = page_timeout(**timeout);
  if (restart) request.updater.relaunch = *restart;
  request.progress = bridge::page_channel(app, invocation.webview, channel->id);
  return request;
}

// Started on the first chunk, Progress on every chunk, Finished once the body is complete.
Result<PackageBuffer, UpdaterError> download_with_progress(const DownloadRequest& request) {
  bool started = false;
  // Both callbacks capture locals by reference and may run only while download_update does. A body
  // of 4196 bytes in chunks of 4096 and 100 sends Started with 4196, Progress with 4096, Progress
  // with 100, then Finished. Progress carries the size of its own chunk, so the page has to add
  // them up; contentLength is null when the length is unknown.
  auto on_chunk = [&](std::size_t length, std::optional<std::uint64_t> content_length) {
    if (!started) {
      started = true;
      request.progress->send(
          Json{{"event", "Started"},
               {"data", {{"contentLength", content_length ? Json(*content_length) : Json()}}}});
    }
    request.progress->send(Json{{"event", "Progress"}, {"data", {{"chunkLength", length}}}});
  };
  auto on_finished = [&] { request.progress->send(Json{{"event", "Finished"}}); };
  return download_update(request.updater, request.stored->update, on_chunk, on_finished);
}

// The verified package of "download" or "download_and_install", with the request that fetched it;
// nothing after the call was answered with a failure.
struct Downloaded {
  DownloadRequest request;
  PackageBuffer bytes;
};

std::optional<Downloaded> download_for_page(const runtime::AppHandle& app, Invocation& invocation,
                                            std::string command, bool with_restart_flag) {
  bridge::Args args(invocation, std::move(command));
  auto request = prepare_download(app, invocation, args, with_restart_flag);
  if (!request) return std::nullopt;
  auto bytes = download_with_progress(*request);
  // Lets go of the channel before the call is answered, on failure as on success, so it is not
  // held through an installation that follows.
  request->progress.reset();
  if (!bytes) {
    invocation.resolver.reject_text(bytes.error().text());
    return std::nullopt;
  }
  return Downloaded{std::move(*request), std::move(*bytes)};
}

void download(const runtime::AppHandle& app, Invocation& invocation) {
  auto downloaded = download_for_page(app, invocation, "download", false);
  if (!downloaded) return;
  // The package stays on this side and the page receives just its id, to be passed back as
  // bytesRid.
  const auto rid = app.webview_resources(invocation.webview.label)
                       ->add(std::make_shared<DownloadedBytes>(std::move(downloaded->bytes)));
  invocation.resolver.resolve(rid);
}

// Both ids are resolved before anything is started, so a wrong one ends in a rejection with no
// installer run.
void install(const runtime::AppHandle& app, InstallEnvironment& env, Invocation& invocation) {
  bridge::Args args(invocation, "install");
  auto update_rid = take(invocation, args.required<runtime::ResourceId>("updateRid"));
  if (!update_rid) return;
  auto bytes_rid = take(invocation, args.required<runtime::ResourceId>("bytesRid"));
  if (!bytes_rid) return;
  auto restart = take(invocation, args.optional<bool>("restartAfterInstall"));
  if (!restart) return;
  auto stored = lookup<UpdateResource>(app, invocation, *update_rid);
  if (!stored) return invocation.resolver.reject_text(stored.error());
  auto bytes = lookup<DownloadedBytes>(app, invocation, *bytes_rid);
  if (!bytes) return invocation.resolver.reject_text(bytes.error());
  // A copy again: the stored updater is const, and the page's restart choice counts for this
  // installation alone.
  Updater updater = (*stored)->updater;
  if (*restart) updater.relaunch = **restart;
  if (auto installed = install_update(updater, (*stored)->update, (*bytes)->bytes, env); !installed) {
    return invocation.resolver.reject_text(installed.error().text());
  }
  // Reached only where starting the installer does not end the process (a test's environment).
  invocation.resolver.resolve_null();
}

// Uses the restart flag already applied to the request's updater by prepare_download. The package
// lives in the local downloaded until install_update returns, so no resource id is created for it.
void download_and_install(const runtime::AppHandle& app, InstallEnvironment& env, Invocation& invocation) {
  auto downloaded = download_for_page(app, invocation, "download_and_install", true);
  if (!downloaded) return;
  const DownloadRequest& request = downloaded->request;
  if (auto installed = install_update(request.updater, request.stored->update, downloaded->bytes, env); !installed) {
    return invocation.resolver.reject_text(installed.error().text());
  }
  invocation.resolver.resolve_null();
}

// The handlers run later on the executor, so they hold app and env by value. env must not be null,
// as the two installing commands dereference it.
bridge::CommandList updater_commands(const runtime::AppHandle& app, std::shared_ptr<InstallEnvironment> env) {
  return {
      {"check", bridge::asynchronous(app, [app](Invocation& inv) { check(app, inv); })},
      {"download", bridge::asynchronous(app, [app](Invocation& inv) { download(app, inv); })},
      {"install", bridge::asynchronous(app, [app, env](Invocation& inv) { install(app, *env, inv); })},
      {"download_and_install",
       bridge::asynchronous(app, [app, env](Invocation& inv) { download_and_install(app, *env, inv); })},
  };
}

}  // namespace

runtime::Module updater_module(UpdaterOptions options, UpdaterTarget platform,
                               std::shared_ptr<InstallEnvironment> env) {
  auto module = bridge::make_module(
      "updater", [env](const runtime::AppHandle& app) { return updater_commands(app, env); });
  // Taken out before module.setup is replaced, because the new set-up has to call the old one.
  auto command_setup = std::move(module.setup);
  module.setup = [command_setup, options, platform](const runtime::AppHandle& app,
                                          const Json& config) -> Result<void, std::string> {
    if (command_setup) {
      // A failed command set-up ends here, before any settings are read or stored.
      if (auto done = command_setup(app, config); !done) return done;
    }
    auto settings = read_updater_settings(config, options, platform, running_program(app));
    if (!settings) return make_unexpected(settings.error().text());
    // Stored under the type UpdaterSettings, the same one check asks for; the two must change
    // together.
    app.manage(std::make_shared<UpdaterSettings>(std::move(*settings)));
    return {};
  };
  return module;
}

}  // namespace velquor::updater
