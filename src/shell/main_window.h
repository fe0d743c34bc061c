#pragma once
// How a window record of the configuration becomes the platform's window and web-view settings.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "context/asset_table.h"
#include "context/context.h"
#include "context/window_config.h"
#include "platform/types.h"

namespace velquor::shell {

// The native window's settings: label, title, sizes, position and state from the record.
platform::WindowSpec window_spec(const context::WindowConfig& record,
                                 const std::optional<context::Icon>& icon);

// The engine's command-line switches: the default set (or the record's own), autoplay without a
// user gesture, and the record's proxy when it names an http or socks5 proxy.
std::string browser_arguments(const context::WindowConfig& record);

// "scheme://host[:port]" (port only when not the default) for an http(s) start address; the URL
// standard's origin ("null") for anything else.
std::string window_origin(std::string_view start_url);

// local_app_data / identifier, created with every missing parent. The identifier must be one
// plain folder name. The error is the input/output error's text.
Result<std::filesystem::path, std::string> prepare_data_folder(
    const std::filesystem::path& local_app_data, std::string_view identifier);

// The portable part of the web view's settings: label, start address, user agent, data folder
// (created here, under the user's local application data), browser arguments, engine switches
// and the local asset scheme "shell" over assets (which must outlive the web view). The bridge
// adds its scripts, the "ipc" scheme and the handlers.
Result<platform::WebviewSpec, std::string> webview_spec(const context::WindowConfig& record,
                                                        std::string_view identifier,
                                                        const context::AssetTable& assets);

}  // namespace velquor::shell
