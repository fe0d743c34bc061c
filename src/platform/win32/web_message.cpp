#include "platform/win32/web_message.h"

#include <cwchar>
#include <memory>
#include <new>

#include "platform/types.h"
#include "platform/win32/com_ref.h"
#include "platform/win32/webview2_handlers.h"
#include "platform/win32/wide.h"
#include "platform/win32/work_aside.h"

namespace velquor::platform::win32 {
namespace {

// Converting this many characters takes a few microseconds; a longer message could stall the
// window.
constexpr std::size_t convert_at_once = 16 * 1024;

constexpr const char* out_of_memory_script = "console.error(\"out of memory reading a message\")";

class MessageInbox : public std::enable_shared_from_this<MessageInbox> {
 public:
  // webview is only used while owner lives (it holds the web view).
  MessageInbox(ICoreWebView2* webview, std::function<void(std::string, std::string)> on_message,
               LivenessWatch owner, LoopAccess loop)
      : webview_(webview), on_message_(std::move(on_message)), owner_(std::move(owner)), loop_(std::move(loop)) {}

  // REQUIRES: loop thread.
  void take(ICoreWebView2WebMessageReceivedEventArgs* args) {
    auto text = std::make_shared<CoText>();
    if (FAILED(args->TryGetWebMessageAsString(text->put()))) return;  // not a string
    CoText source;
    if (FAILED(args->get_Source(source.put()))) return;
    const std::size_t length = std::wcslen(text->get());
    if (length > max_page_message) {
      show(message_refusal_script(max_page_message));
      return;
    }
    std::string sender_url = to_utf8(source.get());
    if (length <= convert_at_once && converting_ == 0) {
      on_message_(to_utf8(std::wstring_view(text->get(), length)), std::move(sender_url));
      return;
    }
    ++converting_;
    const bool taken = work_->add([self = shared_from_this(), text, length, sender_url]() mutable {
      std::string message;
      bool converted = true;
      try {
        message = to_utf8(std::wstring_view(text->get(), length));
      } catch (const std::bad_alloc&) {
        converted = false;
      }
      text.reset();
      // False once the loop has stopped: the program is ending and the message goes with it.
      self->loop_.post([self, message = std::move(message), sender_url = std::move(sender_url), converted]() mutable {
        --self->converting_;
        if (self->owner_.expired()) return;
        if (!converted) return self->show(out_of_memory_script);
        self->on_message_(std::move(message), std::move(sender_url));
      });
    });
    if (!taken) {
      --converting_;
      show(out_of_memory_script);
    }
  }

  // REQUIRES: loop thread.
  void show(const std::string& script) {
    if (owner_.expired()) return;
    webview_->ExecuteScript(to_wide(script).c_str(), ScriptExecuted::make(nullptr).get());
  }

 private:
  ICoreWebView2* webview_;
  std::function<void(std::string, std::string)> on_message_;
  LivenessWatch owner_;
  LoopAccess loop_;
  std::shared_ptr<SerialWork> work_ = std::make_shared<SerialWork>();
  std::size_t converting_ = 0;  // messages handed aside and not yet delivered; loop thread only
};

}  // namespace

std::string message_refusal_script(std::size_t longest) {
  return "console.error(\"message longer than " + std::to_string(longest) + " characters\")";
}

void receive_web_messages(ICoreWebView2* webview, std::function<void(std::string, std::string)> on_message,
                          LivenessWatch owner, LoopAccess loop) {
  if (!on_message) return;
  auto inbox = std::make_shared<MessageInbox>(webview, std::move(on_message), owner, std::move(loop));
  EventRegistrationToken token;
  // Web messages reach this event from the top-level document alone (a frame's go to its own
  // frame object). The sender is the message's own source, not whatever the web view shows now.
  webview->add_WebMessageReceived(
      WebMessageReceived::make([inbox, owner](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        if (owner.expired()) return S_OK;
        try {
          inbox->take(args);
        } catch (const std::bad_alloc&) {
          inbox->show(out_of_memory_script);
        }
        return S_OK;
      }).get(),
      &token);
}

}  // namespace velquor::platform::win32
