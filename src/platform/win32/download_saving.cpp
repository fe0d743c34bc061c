/*
 * Puts a Save dialog in place of the engine's own download handling for one web view. The starting
 * event checks the suggested name, takes a deferral and posts the rest; the posted task asks the
 * user, points the engine at a part file and completes the deferral; a state-change handler later
 * completes or discards the part. The steps share one State, reached through a weak pointer and
 * tested for torn_down, because the owner can be destroyed between them.
 */
#include "platform/win32/download_saving.h"

#include <shobjidl.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "os/user_folders.h"
#include "platform/download_file.h"
#include "platform/download_name.h"
#include "platform/win32/com_ref.h"
#include "platform/win32/webview2_handlers.h"
#include "platform/win32/wide.h"

namespace velquor::platform::win32 {
namespace fs = std::filesystem;
namespace {

constexpr const wchar_t* dialog_title = L"\u062D\u0641\u0638 \u0627\u0644\u0645\u0644\u0641 \u00B7 Save file";

using StateChanged = ComHandler<ICoreWebView2StateChangedEventHandler, IID_ICoreWebView2StateChangedEventHandler,
                                ICoreWebView2DownloadOperation*, IUnknown*>;

// A download the engine writes to its part beside the place the user chose.
struct RunningDownload {
  ComRef<ICoreWebView2DownloadOperation> operation;
  fs::path part, target;
};

}  // namespace

// Loop thread only.
struct DownloadSaving::State {
  HWND parent = nullptr;
  LoopAccess loop;
  bool dialog_open = false;
  bool torn_down = false;  // the web view is going: what its downloads report now is settled
  // Keyed by the operation's address. Each entry holds a reference to that operation, so the
  // address cannot be reused while the entry stands; the entry goes at the first final state or at
  // teardown.
  std::map<ICoreWebView2DownloadOperation*, RunningDownload> running;
};

namespace {

using State = DownloadSaving::State;

void refuse(ICoreWebView2DownloadStartingEventArgs* args, const std::string& why) {
  std::fprintf(stderr, "download refused: %s\n", why.c_str());
  args->put_Cancel(TRUE);
}

// The place the user chose in the Save dialog, proposed as name in the Downloads folder; none
// when the user cancelled or the dialog could not be shown.
std::optional<fs::path> ask_where(HWND parent, const std::string& name) {
  ComRef<IFileSaveDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                              reinterpret_cast<void**>(dialog.put())))) {
    return std::nullopt;
  }
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // Added to the options already set. Forcing file system items is what lets a path be asked of
  // the result below, and NOCHANGEDIR keeps the dialog from moving the process's working
  // directory.
  dialog->SetOptions(options | FOS_OVERWRITEPROMPT | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST |
                     FOS_NOREADONLYRETURN | FOS_NOCHANGEDIR);
  dialog->SetTitle(dialog_title);
  dialog->SetFileName(to_wide(name).c_str());
  if (auto downloads = os::user_folder(os::UserFolder::download)) {
    ComRef<IShellItem> folder;
    if (SUCCEEDED(SHCreateItemFromParsingName(downloads->wstring().c_str(), nullptr, IID_IShellItem,
                                              reinterpret_cast<void**>(folder.put())))) {
      dialog->SetFolder(folder.get());
    }
  }
  if (FAILED(dialog->Show(parent))) return std::nullopt;  // cancelled too
  ComRef<IShellItem> result;
  if (FAILED(dialog->GetResult(result.put()))) return std::nullopt;
  PWSTR path = nullptr;
  if (FAILED(result->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr) return std::nullopt;
  fs::path chosen(path);
  CoTaskMemFree(path);
  return chosen;
}

// Once the engine has written the part completely it becomes the chosen file; an interrupted
// download's part is removed.
void finish_when_done(const std::weak_ptr<State>& watch, ICoreWebView2DownloadOperation* key) {
  EventRegistrationToken token;
  key->add_StateChanged(
      StateChanged::make([watch, key](ICoreWebView2DownloadOperation* sender, IUnknown*) {
        auto state = watch.lock();
        if (!state || state->torn_down) return S_OK;
        COREWEBVIEW2_DOWNLOAD_STATE now = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
        // A state that cannot be read counts as still running, so the entry stays for a later
        // report or for teardown.
        if (FAILED(sender->get_State(&now)) || now == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) return S_OK;
        auto found = state->running.find(key);
        if (found == state->running.end()) return S_OK;
        const RunningDownload done = std::move(found->second);
        state->running.erase(found);
        if (now == COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED) {
          discard_download(done.part);
          std::fprintf(stderr, "download failed: %s\n", to_utf8(done.target.wstring()).c_str());
        } else if (auto moved = complete_download(done.part, done.target); !moved) {
          std::fprintf(stderr, "download not saved: %s\n", moved.error().c_str());
        } else {
          std::fprintf(stderr, "download saved: %s\n", to_utf8(done.target.wstring()).c_str());
        }
        return S_OK;
      }).get(),
      &token);
}

// After the engine's event: the dialog runs a loop of its own, in which the web view may go.
void ask_and_save(const std::weak_ptr<State>& watch, const ComRef<ICoreWebView2DownloadStartingEventArgs>& args,
                  const ComRef<ICoreWebView2Deferral>& deferral,
                  const ComRef<ICoreWebView2DownloadOperation>& operation, const std::string& name) {
  std::optional<fs::path> chosen;
  // The window may have closed between the engine's event and this task; then no dialog is shown
  // and the download is cancelled below.
  if (auto state = watch.lock(); state && !state->torn_down) {
    const HWND parent = state->parent;
    state.reset();  // the dialog's loop may tear the web view down; nothing of it is held
    chosen = ask_where(parent, name);
  }
  // Locked afresh, since the State may have been destroyed while the dialog was up.
  auto state = watch.lock();
  if (state) state->dialog_open = false;
  if (!state || state->torn_down) {
    std::fprintf(stderr, "download cancelled: its window closed\n");
    args->put_Cancel(TRUE);
  } else if (chosen) {
    const fs::path part = download_part_path(*chosen);
    args->put_ResultFilePath(part.wstring().c_str());
    // Recorded before the handler is added, because the handler ignores an operation it does not
    // find here.
    state->running[operation.get()] = RunningDownload{operation, part, *chosen};
    finish_when_done(watch, operation.get());
  } else {
    std::fprintf(stderr, "download cancelled in the save dialog\n");
    args->put_Cancel(TRUE);
  }
  // Each branch above ends here. The engine holds the download until this call, so the cancel or
  // the part's path must already be set.
  deferral->Complete();
}

}  // namespace

DownloadSaving::DownloadSaving(ICoreWebView2* webview, HWND parent, LoopAccess loop)
    : state_(std::make_shared<State>()) {
  state_->parent = parent;
  state_->loop = std::move(loop);
  // Shares the borrowed pointer, since adopting it would release a reference the caller owns. A
  // runtime without ICoreWebView2_4 yields nothing here, and downloads then stay with the engine.
  auto downloads = ComRef<ICoreWebView2>::share(webview).query<ICoreWebView2_4>(IID_ICoreWebView2_4);
  if (!downloads) return;
  std::weak_ptr<State> watch = state_;
  EventRegistrationToken token;
  downloads->add_DownloadStarting(
      DownloadStarting::make([watch](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
        // The shell shows its own dialog; the engine's flyout stays away in every case.
        args->put_Handled(TRUE);
        auto state = watch.lock();
        if (!state || state->torn_down) return args->put_Cancel(TRUE);
        // Set from the posting of one dialog until it closes, so a second download starting
        // meanwhile, even from within the dialog's message loop, is refused rather than queued.
        if (state->dialog_open) {
          refuse(args, "a save dialog is already open");
          return S_OK;
        }
        CoText suggested;
        args->get_ResultFilePath(suggested.put());
        const fs::path engine_choice(suggested.get());
        // Keeps the last path component alone: a suggestion of C:\Downloads\report.pdf gives
        // report.pdf. If no suggestion could be read, the name passed on is empty.
        auto name = safe_download_name(to_utf8(engine_choice.filename().wstring()));
        if (!name) {
          refuse(args, name.error());
          return S_OK;
        }
        ComRef<ICoreWebView2Deferral> deferral;
        ComRef<ICoreWebView2DownloadOperation> operation;
        if (FAILED(args->GetDeferral(deferral.put())) || FAILED(args->get_DownloadOperation(operation.put()))) {
          refuse(args, "the engine gave no way to wait for the user");
          return S_OK;
        }
        // The deferral keeps the event open after this handler returns, and the posted task still
        // needs args then, hence a reference of its own.
        auto held = ComRef<ICoreWebView2DownloadStartingEventArgs>::share(args);
        if (!state->loop.post([watch, held, deferral, operation, name = *name] {
              ask_and_save(watch, held, deferral, operation, name);
            })) {
          // The loop has stopped: the program ends before any dialog could be answered.
          refuse(args, "the program is ending");
          deferral->Complete();
          return S_OK;
        }
        state->dialog_open = true;
        std::fprintf(stderr, "save dialog opened for %s\n", name->c_str());
        return S_OK;
      }).get(),
      &token);
}

DownloadSaving::~DownloadSaving() {
  // Set before any Cancel, whose state change could call back into the handler from
  // finish_when_done; that handler then leaves the parts to this loop.
  state_->torn_down = true;
  auto running = std::exchange(state_->running, {});
  for (auto& [_, download] : running) {
    download.operation->Cancel();
    discard_download(download.part);
    std::fprintf(stderr, "download failed: its window closed: %s\n", to_utf8(download.target.wstring()).c_str());
  }
}

}  // namespace velquor::platform::win32
