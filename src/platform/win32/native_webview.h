#pragma once
// One WebView2 web view built from a WebviewSpec inside a window: the controller, the shell's
// settings (user agent, no zoom by the user, no developer tools or status bar, no swipe
// navigation, general autofill, page-declared drag regions), the scripts for the top document,
// the schemes, the message channel and the navigation and page-load hooks.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "platform/types.h"
#include "platform/loop_access.h"
#include "platform/win32/com_ref.h"
#include "platform/win32/download_saving.h"
#include "platform/win32/webview2_sdk.h"

namespace velquor::platform::win32 {

class NativeWebview {
 public:
  // Takes the controller the engine made in parent and sets everything up (not yet loading).
  static Result<std::unique_ptr<NativeWebview>, std::string> attach(ICoreWebView2Environment* environment,
                                                                   ICoreWebView2Controller* controller,
                                                                   WebviewSpec spec, LoopAccess loop);
  // Closes the web view; no callback reaches the shell afterwards.
  ~NativeWebview();
  NativeWebview(const NativeWebview&) = delete;
  NativeWebview& operator=(const NativeWebview&) = delete;

  const std::string& label() const { return spec_.label; }
  void set_bounds(RECT bounds);
  RECT bounds() const;
  // Navigates once every document script is registered with the engine, so that the first
  // document already carries the bridge.
  void load(const std::string& url);
  // Gives the keyboard focus to the page, as a click into it would.
  void focus();
  // Tells the engine its window moved (it places drop-down lists, dialogs and accessibility
  // information by it).
  void parent_moved();
  // Scripts run in the page in the order handed over; their results and errors are dropped.
  void evaluate(const std::string& script);
  std::optional<std::string> url() const;
  // Keys pressed with the web view focused go to handle first (a menu's accelerators); a key it
  // takes does not reach the page.
  void on_accelerator_key(std::function<bool(UINT virtual_key)> handle);

 private:
  explicit NativeWebview(WebviewSpec spec) : spec_(std::move(spec)) {}
  Result<void, std::string> apply_settings();
  void add_scripts();
  void script_registered(HRESULT result);
  void add_hooks(ICoreWebView2Environment* environment, LoopAccess loop);
  void add_new_window_hook();

  WebviewSpec spec_;
  Liveness alive_ = make_liveness();
  ComRef<ICoreWebView2Controller> controller_;
  ComRef<ICoreWebView2> webview_;
  std::unique_ptr<DownloadSaving> downloads_;
  int scripts_pending_ = 0;
  std::optional<std::string> waiting_url_;  // asked for before the scripts were registered
};

// A script that runs only when it is in the top-level document (the engine runs document-created
// scripts in frames too).
std::string top_document_only(const std::string& script);

}  // namespace velquor::platform::win32
