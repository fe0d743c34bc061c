#include "platform/win32/native_webview.h"

#include <shellapi.h>

#include <cstdio>
#include <memory>
#include <set>

#include "platform/new_window.h"
#include "platform/win32/hresult_text.h"
#include "platform/win32/scripts/message_channel_script.h"
#include "platform/win32/web_message.h"
#include "platform/win32/web_resource.h"
#include "platform/win32/webview2_handlers.h"
#include "platform/win32/wide.h"

namespace velquor::platform::win32 {
namespace {

// Why the top document could not be loaded, when it is a reason of LoadFailure; none for a
// success, a cancellation, a navigation the page stopped or that became a download ("connection
// aborted" for both) or anything the engine showed a page for by itself.
std::optional<LoadFailure> load_failure(ICoreWebView2NavigationCompletedEventArgs* args, const std::string& url) {
  BOOL success = TRUE;
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  if (FAILED(args->get_IsSuccess(&success)) || success || FAILED(args->get_WebErrorStatus(&status))) return std::nullopt;
  switch (status) {
    case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE:
    case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET:
    case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED:
      return LoadFailure{LoadFailure::Kind::network, url, "web error status " + std::to_string(status)};
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID:
      return LoadFailure{LoadFailure::Kind::untrusted_certificate, url, "web error status " + std::to_string(status)};
    default:
      return std::nullopt;
  }
}

// The navigations, by the engine's id, whose own document has begun to show. A redirect keeps
// its navigation's id; an id leaves once its navigation has completed. Loop thread only.
class ShownNavigations {
 public:
  void content_loading(ICoreWebView2ContentLoadingEventArgs* args) {
    BOOL error_page = FALSE;
    UINT64 id = 0;
    // The engine's own error page is no document of the service.
    if (FAILED(args->get_IsErrorPage(&error_page)) || error_page || FAILED(args->get_NavigationId(&id))) return;
    // A navigation the engine never completes would stay: a few are kept, the oldest go first.
    if (ids_.size() >= kept) ids_.erase(ids_.begin());
    ids_.insert(id);
  }
  // Whether the navigation that completed with args had shown a document of its own.
  bool completed(ICoreWebView2NavigationCompletedEventArgs* args) {
    UINT64 id = 0;
    return SUCCEEDED(args->get_NavigationId(&id)) && ids_.erase(id) > 0;
  }

 private:
  static constexpr std::size_t kept = 16;
  std::set<UINT64> ids_;
};

}  // namespace

// The newline after the script matters: without it, a script ending in a // comment would swallow
// the closing brace. Since the script runs inside a block, its top-level let and const names stay
// local to it.
std::string top_document_only(const std::string& script) {
  return "if (window === window.top) {\n" + script + "\n}\n";
}

Result<std::unique_ptr<NativeWebview>, std::string> NativeWebview::attach(ICoreWebView2Environment* environment,
                                                                          ICoreWebView2Controller* controller,
                                                                          WebviewSpec spec, LoopAccess loop) {
  std::unique_ptr<NativeWebview> view(new NativeWebview(std::move(spec)));
  view->controller_ = ComRef<ICoreWebView2Controller>::share(controller);
  if (HRESULT hr = controller->get_CoreWebView2(view->webview_.put()); FAILED(hr) || !view->webview_) {
    return make_unexpected(hresult_text("ICoreWebView2Controller::get_CoreWebView2", hr));
  }
  if (auto applied = view->apply_settings(); !applied) return make_unexpected(applied.error());
  view->add_scripts();
  view->add_hooks(environment, std::move(loop));
  view->add_new_window_hook();
  return view;
}

void NativeWebview::on_accelerator_key(std::function<bool(UINT virtual_key)> handle) {
  // The handler keeps this watch instead of the object, so an event that arrives after destruction
  // is ignored. The registration token is dropped, so a handler cannot be removed, and a second
  // call adds another one beside the first.
  LivenessWatch alive = alive_;
  EventRegistrationToken token;
  controller_->add_AcceleratorKeyPressed(
      AcceleratorKeyPressed::make([alive, handle = std::move(handle)](ICoreWebView2Controller*,
                                                                      ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
        COREWEBVIEW2_KEY_EVENT_KIND kind{};
        UINT key = 0;
        if (alive.expired() || FAILED(args->get_KeyEventKind(&kind)) || FAILED(args->get_VirtualKey(&key))) return S_OK;
        // Key releases are skipped, or one press would trigger a menu action twice. The system
        // variant covers keys pressed together with Alt.
        if (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN && kind != COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN) return S_OK;
        if (handle(key)) args->put_Handled(TRUE);
        return S_OK;
      }).get(),
      &token);
}

NativeWebview::~NativeWebview() {
  alive_.reset();
  // While the engine still has the web view: its running downloads are cancelled there.
  downloads_.reset();
  if (controller_) controller_->Close();
}

Result<void, std::string> NativeWebview::apply_settings() {
  ComRef<ICoreWebView2Settings> settings;
  if (HRESULT hr = webview_->get_Settings(settings.put()); FAILED(hr) || !settings) {
    return make_unexpected(hresult_text("ICoreWebView2::get_Settings", hr));
  }
  // A setting the runtime refuses would leave the web view unlike the one the shell asked for (a
  // dev-tools switch left on, say): the first refusal fails the web view's creation.
  const char* refused = nullptr;
  HRESULT refusal = S_OK;
  auto put = [&](const char* what, HRESULT hr) {
    if (FAILED(hr) && refused == nullptr) {
      refused = what;
      refusal = hr;
    }
  };
  put("put_IsScriptEnabled", settings->put_IsScriptEnabled(TRUE));
  put("put_IsWebMessageEnabled", settings->put_IsWebMessageEnabled(TRUE));
  put("put_AreDefaultScriptDialogsEnabled", settings->put_AreDefaultScriptDialogsEnabled(TRUE));
  put("put_AreDevToolsEnabled", settings->put_AreDevToolsEnabled(spec_.devtools ? TRUE : FALSE));
  put("put_IsZoomControlEnabled", settings->put_IsZoomControlEnabled(spec_.zoom_hotkeys ? TRUE : FALSE));
  put("put_IsStatusBarEnabled", settings->put_IsStatusBarEnabled(FALSE));
  put("put_AreDefaultContextMenusEnabled", settings->put_AreDefaultContextMenusEnabled(TRUE));
  // Newer settings exist only on newer runtimes; an older runtime keeps its own default.
  if (auto s2 = settings.query<ICoreWebView2Settings2>(IID_ICoreWebView2Settings2); s2 && !spec_.user_agent.empty()) {
    put("put_UserAgent", s2->put_UserAgent(to_wide(spec_.user_agent).c_str()));
  }
  if (auto s4 = settings.query<ICoreWebView2Settings4>(IID_ICoreWebView2Settings4)) {
    put("put_IsGeneralAutofillEnabled", s4->put_IsGeneralAutofillEnabled(TRUE));
  }
  if (auto s5 = settings.query<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5)) {
    put("put_IsPinchZoomEnabled", s5->put_IsPinchZoomEnabled(spec_.zoom_hotkeys ? TRUE : FALSE));
  }
  if (auto s6 = settings.query<ICoreWebView2Settings6>(IID_ICoreWebView2Settings6)) {
    put("put_IsSwipeNavigationEnabled", s6->put_IsSwipeNavigationEnabled(FALSE));
  }
  if (auto s9 = settings.query<ICoreWebView2Settings9>(IID_ICoreWebView2Settings9)) {
    put("put_IsNonClientRegionSupportEnabled", s9->put_IsNonClientRegionSupportEnabled(TRUE));
  }
  if (refused != nullptr) {
    return make_unexpected(hresult_text((std::string("ICoreWebView2Settings::") + refused).c_str(), refusal));
  }
  // Files dropped on the window are the shell's, not a navigation of the web view.
  if (auto c4 = controller_.query<ICoreWebView2Controller4>(IID_ICoreWebView2Controller4)) {
    if (HRESULT hr = c4->put_AllowExternalDrop(spec_.drag_drop ? FALSE : TRUE); FAILED(hr)) {
      return make_unexpected(hresult_text("ICoreWebView2Controller4::put_AllowExternalDrop", hr));
    }
  }
  return {};
}

// The page's window.ipc first, then the shell's scripts, all in the top document only. The engine
// runs them in the order added, but registers each one asynchronously: a document created before
// a script's registration has completed may go without it.
void NativeWebview::add_scripts() {
  std::vector<std::string> scripts;
  scripts.emplace_back(message_channel_script(max_page_message));
  for (const auto& script : spec_.init_scripts) scripts.push_back(script);
  LivenessWatch alive = alive_;
  for (const auto& script : scripts) {
    ++scripts_pending_;
    HRESULT started = webview_->AddScriptToExecuteOnDocumentCreated(
        to_wide(top_document_only(script)).c_str(), ScriptAdded::make([this, alive](HRESULT result, LPCWSTR) {
                                                      if (!alive.expired()) script_registered(result);
                                                      return S_OK;
                                                    }).get());
    if (FAILED(started)) script_registered(started);
  }
}

void NativeWebview::script_registered(HRESULT result) {
  // The page still loads without the script: the engine's refusal is said where it can be seen.
  if (FAILED(result)) std::fprintf(stderr, "%s\n", hresult_text("registering a document script", result).c_str());
  if (--scripts_pending_ > 0 || !waiting_url_) return;
  std::string url = std::move(*waiting_url_);
  waiting_url_.reset();
  load(url);
}

void NativeWebview::add_new_window_hook() {
  LivenessWatch alive = alive_;
  auto on_new_window = spec_.on_new_window;
  EventRegistrationToken token;
  webview_->add_NewWindowRequested(
      NewWindowRequested::make([alive, on_new_window](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        // Handled with no new web view given: the engine opens no window of its own.
        args->put_Handled(TRUE);
        if (alive.expired()) return S_OK;
        CoText uri;
        BOOL user_initiated = FALSE;
        args->get_Uri(uri.put());
        args->get_IsUserInitiated(&user_initiated);
        const std::string url = to_utf8(uri.get());
        const NewWindowAnswer answer =
            on_new_window ? on_new_window(url, user_initiated != FALSE) : NewWindowAnswer::refuse;
        if (answer == NewWindowAnswer::open_in_system_browser && external_address(url)) {
          ShellExecuteW(nullptr, L"open", uri.get(), nullptr, nullptr, SW_SHOWNORMAL);
        } else {
          std::fprintf(stderr, "%s\n", new_window_refusal_line(url).c_str());
        }
        return S_OK;
      }).get(),
      &token);
}

void NativeWebview::add_hooks(ICoreWebView2Environment* environment, LoopAccess loop) {
  LivenessWatch alive = alive_;
  intercept_schemes(webview_.get(), environment, spec_.schemes, alive, loop);

  receive_web_messages(webview_.get(), spec_.on_message, alive, loop);

  EventRegistrationToken token;
  // A page must not be able to write files into the user's folders by itself (an a[download]
  // click needs no gesture): every download waits for the user's choice in the Save dialog.
  HWND parent = nullptr;
  controller_->get_ParentWindow(&parent);
  downloads_ = std::make_unique<DownloadSaving>(webview_.get(), parent, loop);

  auto on_navigation = spec_.on_navigation;
  auto on_page_load = spec_.on_page_load;
  webview_->add_NavigationStarting(
      NavigationStarting::make([alive, on_navigation, on_page_load](ICoreWebView2*,
                                                                    ICoreWebView2NavigationStartingEventArgs* args) {
        if (alive.expired()) return S_OK;
        CoText uri;
        args->get_Uri(uri.put());
        const std::string url = to_utf8(uri.get());
        if (on_navigation && !on_navigation(url)) {
          args->put_Cancel(TRUE);
          return S_OK;
        }
        if (on_page_load) on_page_load(url, true);
        return S_OK;
      }).get(),
      &token);
  // A top document that could not be loaded for a network reason is replaced by the shell's page,
  // a document of its own string without an origin; one that had begun to show stays as it came,
  // whatever ended its load (as on Linux, where only a failure before the load committed is).
  auto on_load_failed = spec_.on_load_failed;
  auto shown = std::make_shared<ShownNavigations>();
  webview_->add_ContentLoading(
      ContentLoading::make([alive, shown](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs* args) {
        if (!alive.expired()) shown->content_loading(args);
        return S_OK;
      }).get(),
      &token);
  webview_->add_NavigationCompleted(
      NavigationCompleted::make([alive, on_page_load, on_load_failed, shown](
                                    ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) {
        if (alive.expired()) return S_OK;
        CoText source;
        sender->get_Source(source.put());
        const std::string url = to_utf8(source.get());
        const bool had_shown = shown->completed(args);
        if (auto failure = on_load_failed && !had_shown ? load_failure(args, url) : std::nullopt) {
          if (auto page = on_load_failed(*failure)) sender->NavigateToString(to_wide(*page).c_str());
        }
        if (on_page_load) on_page_load(url, false);
        return S_OK;
      }).get(),
      &token);
}

void NativeWebview::set_bounds(RECT bounds) { controller_->put_Bounds(bounds); }

RECT NativeWebview::bounds() const {
  // Zeroed first, so a failed call yields an empty rectangle instead of stray values.
  RECT bounds{};
  controller_->get_Bounds(&bounds);
  return bounds;
}

void NativeWebview::load(const std::string& url) {
  if (scripts_pending_ > 0) {
    waiting_url_ = url;
    return;
  }
  webview_->Navigate(to_wide(url).c_str());
}

void NativeWebview::focus() { controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC); }

void NativeWebview::parent_moved() { controller_->NotifyParentWindowPositionChanged(); }

// Returns before the script has run, as the engine executes it asynchronously.
void NativeWebview::evaluate(const std::string& script) {
  webview_->ExecuteScript(to_wide(script).c_str(), ScriptExecuted::make(nullptr).get());
}

std::optional<std::string> NativeWebview::url() const {
  CoText source;
  if (FAILED(webview_->get_Source(source.put()))) return std::nullopt;
  return to_utf8(source.get());
}

}  // namespace velquor::platform::win32
