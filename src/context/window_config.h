#pragma once
// One window record of the configuration: how the window and its web view are made.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace velquor::context {

struct WindowConfig {
  std::string label = "main";
  bool create = true;
  std::string url;  // absolute web view address
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  std::optional<double> x, y;
  double width = 800, height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<std::string> prevent_overflow;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  std::string title;
  bool fullscreen = false;
  bool focus = true, focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false, always_on_top = false, visible_on_all_workspaces = false;
  bool content_protected = false, skip_taskbar = false, no_redirection_bitmap = false;
  std::optional<std::string> window_classname;
  std::optional<std::string> theme;  // "light" or "dark"
  std::string title_bar_style = "Visible";
  std::optional<std::string> traffic_light_position;
  bool hidden_title = false, accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
  bool shadow = true;
  std::optional<std::string> window_effects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxy_url;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;
  std::optional<std::array<std::uint8_t, 4>> background_color;
  std::optional<std::string> background_throttling;
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;
  std::optional<std::string> data_directory;
  std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
  std::string scroll_bar_style = "default";
  bool limit_navigations_to_app_bound_domains = false;
  std::optional<std::string> activity_name, created_by_activity_name, requested_by_scene_identifier;
  bool general_autofill_enabled = true;

  // The record as JSON, under its camelCase keys.
  nlohmann::ordered_json to_json() const;
  // Reads a record given as JSON; kebab-case keys are accepted too. The error is the reader's text.
  static Result<WindowConfig, std::string> from_json(const nlohmann::ordered_json& value);
};

}  // namespace velquor::context
