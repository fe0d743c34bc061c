#include "platform/gtk/message_channel.h"

#include "embedded/gtk_backend_scripts.h"
#include "platform/types.h"

namespace velquor::platform::gtk {
namespace {

constexpr const char* shell_world = "velquor-shell";

void add_top_frame_script(WebKitUserContentManager* content, std::string_view source, const char* world) {
  std::string text(source);
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
            : webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

void install_message_channel(WebKitUserContentManager* content) {
  webkit_user_content_manager_register_script_message_handler_in_world(content, native_message_handler,
                                                                      shell_world);
  std::string shell_end(embedded_scripts::native_message_shell_js);
  const std::string_view placeholder = "__TEMPLATE_longest_message__";
  shell_end.replace(shell_end.find(placeholder), placeholder.size(), std::to_string(max_page_message));
  add_top_frame_script(content, shell_end, shell_world);
  add_top_frame_script(content, embedded_scripts::native_message_page_js, nullptr);
}

namespace {

std::optional<std::string> string_at(JSCValue* array, guint index) {
  JSCValue* value = jsc_value_object_get_property_at_index(array, index);
  std::optional<std::string> out;
  if (value && jsc_value_is_string(value)) {
    gchar* text = jsc_value_to_string(value);
    if (text) out = std::string(text);
    g_free(text);
  }
  if (value) g_object_unref(value);
  return out;
}

}  // namespace

std::optional<PostedMessage> posted_message(WebKitJavascriptResult* result) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!value || !jsc_value_is_array(value)) return std::nullopt;
  auto sender = string_at(value, 0);
  auto text = string_at(value, 1);
  if (!sender || !text) return std::nullopt;
  return PostedMessage{std::move(*text), std::move(*sender)};
}

}  // namespace velquor::platform::gtk
