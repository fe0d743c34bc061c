#include "platform/win32/scripts/message_channel_script.h"

#include "embedded/win32_backend_scripts.h"

namespace velquor::platform::win32 {

std::string message_channel_script(std::size_t longest) {
  std::string script(embedded_scripts::webview_ipc_js);
  const std::string_view placeholder = "__TEMPLATE_longest_message__";
  script.replace(script.find(placeholder), placeholder.size(), std::to_string(longest));
  return script;
}

}  // namespace velquor::platform::win32
