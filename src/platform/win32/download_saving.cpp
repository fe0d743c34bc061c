#include "platform/win32/download_saving.h"

#include <shobjidl.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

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

struct DialogSlot {
  bool open = false;
};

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
void finish_when_done(ICoreWebView2DownloadOperation* operation, fs::path part, fs::path target) {
  EventRegistrationToken token;
  operation->add_StateChanged(
      StateChanged::make([part, target](ICoreWebView2DownloadOperation* sender, IUnknown*) {
        COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
        if (FAILED(sender->get_State(&state))) return S_OK;
        if (state == COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED) {
          discard_download(part);
          std::fprintf(stderr, "download failed: %s\n", to_utf8(target.wstring()).c_str());
        } else if (state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) {
          if (auto moved = complete_download(part, target); !moved) {
            std::fprintf(stderr, "download not saved: %s\n", moved.error().c_str());
          } else {
            std::fprintf(stderr, "download saved: %s\n", to_utf8(target.wstring()).c_str());
          }
        }
        return S_OK;
      }).get(),
      &token);
}

}  // namespace

void save_downloads(ICoreWebView2* webview, HWND parent, LivenessWatch alive, LoopAccess loop) {
  auto downloads = ComRef<ICoreWebView2>::share(webview).query<ICoreWebView2_4>(IID_ICoreWebView2_4);
  if (!downloads) return;
  auto slot = std::make_shared<DialogSlot>();
  EventRegistrationToken token;
  downloads->add_DownloadStarting(
      DownloadStarting::make([alive, loop, parent, slot](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
        // The shell shows its own dialog; the engine's flyout stays away in every case.
        args->put_Handled(TRUE);
        if (alive.expired()) return args->put_Cancel(TRUE);
        if (slot->open) {
          refuse(args, "a save dialog is already open");
          return S_OK;
        }
        CoText suggested;
        args->get_ResultFilePath(suggested.put());
        const fs::path engine_choice(suggested.get());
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
        slot->open = true;
        std::fprintf(stderr, "save dialog opened for %s\n", name->c_str());
        // The dialog runs a loop of its own: not inside the engine's event, but right after it.
        auto held = ComRef<ICoreWebView2DownloadStartingEventArgs>::share(args);
        loop.post([alive, parent, slot, held, deferral, operation, name = *name] {
          std::optional<fs::path> chosen;
          if (!alive.expired()) chosen = ask_where(parent, name);
          slot->open = false;
          if (chosen) {
            const fs::path part = download_part_path(*chosen);
            held->put_ResultFilePath(part.wstring().c_str());
            finish_when_done(operation.get(), part, *chosen);
          } else {
            std::fprintf(stderr, "download cancelled in the save dialog\n");
            held->put_Cancel(TRUE);
          }
          deferral->Complete();
        });
        return S_OK;
      }).get(),
      &token);
}

}  // namespace velquor::platform::win32
