#include "platform/gtk/message_channel.h"

#include "embedded/gtk_backend_scripts.h"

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
  add_top_frame_script(content, embedded_scripts::native_message_shell_js, shell_world);
  add_top_frame_script(content, embedded_scripts::native_message_page_js, nullptr);
}

std::optional<std::string> posted_text(WebKitJavascriptResult* result) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!value || !jsc_value_is_string(value)) return std::nullopt;
  gchar* text = jsc_value_to_string(value);
  std::string out(text ? text : "");
  g_free(text);
  return out;
}

}  // namespace velquor::platform::gtk
