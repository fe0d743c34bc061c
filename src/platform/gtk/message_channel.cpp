/*
 * Connects the top-level document to the shell through two scripts injected at document start, one
 * in the shell's own script world and one in the page's. What arrives at the handler is a single
 * string, the sender's address and the message joined by a newline, which posted_message() takes
 * apart.
 */
#include "platform/gtk/message_channel.h"

#include "embedded/gtk_backend_scripts.h"
#include "platform/types.h"

namespace velquor::platform::gtk {
namespace {

constexpr const char* shell_world = "velquor-shell";

// A null world puts the script in the page's own world. The view is copied because WebKit needs a
// null-terminated string.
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
  // The script must contain the placeholder: replace() throws when find() returns npos.
  shell_end.replace(shell_end.find(placeholder), placeholder.size(), std::to_string(max_page_message));
  add_top_frame_script(content, shell_end, shell_world);
  add_top_frame_script(content, embedded_scripts::native_message_page_js, nullptr);
}

std::optional<PostedMessage> posted_message(WebKitJavascriptResult* result) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!value || !jsc_value_is_string(value)) return std::nullopt;
  // Taken as bytes with a length, so a null character inside the message does not cut it short.
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  if (!bytes) return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  const std::string_view posted(data ? data : "", size);
  std::optional<PostedMessage> out;
  // Only the first newline separates: "u\nx\ny" gives sender_url "u" and text "x\ny". A string
  // without one yields no message.
  if (const auto end = posted.find('\n'); end != std::string_view::npos) {
    out = PostedMessage{std::string(posted.substr(end + 1)), std::string(posted.substr(0, end))};
  }
  g_bytes_unref(bytes);
  return out;
}

}  // namespace velquor::platform::gtk
