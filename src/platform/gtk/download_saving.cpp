#include "platform/gtk/download_saving.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "os/user_folders.h"
#include "platform/download_file.h"
#include "platform/download_name.h"
#include "platform/gtk/object_ref.h"

namespace velquor::platform::gtk {
namespace fs = std::filesystem;
namespace {

constexpr const char* log_domain = "velquor-gtk";
constexpr const char* dialog_title = "حفظ الملف · Save file";

struct SavedDownload;

}  // namespace

struct DownloadSaving::State {
  bool dialog_open = false;
  std::set<SavedDownload*> running;  // started and not yet finished
};

namespace {

// One download from its start to its end, held by the download object itself.
struct SavedDownload {
  std::shared_ptr<DownloadSaving::State> state;
  WebKitDownload* download = nullptr;  // borrowed: this record is the download's own data
  ObjectRef<GtkFileChooserNative> dialog;
  std::optional<fs::path> target, part;
  bool failed = false;

  ~SavedDownload() {
    if (state) state->running.erase(this);
  }
};

void refuse(WebKitDownload* download, const std::string& why) {
  std::fprintf(stderr, "download refused: %s\n", why.c_str());
  webkit_download_cancel(download);
}

// The user's Downloads folder when it exists (the shell creates nothing before the user has
// chosen), else the home folder.
std::optional<fs::path> proposed_folder() {
  std::error_code error;
  for (auto folder : {os::UserFolder::download, os::UserFolder::home}) {
    auto path = os::user_folder(folder);
    if (path && fs::is_directory(*path, error)) return *path;
  }
  return std::nullopt;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* saved = static_cast<SavedDownload*>(data);
  saved->state->dialog_open = false;
  if (response == GTK_RESPONSE_ACCEPT) {
    GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
    char* path = file ? g_file_get_path(file) : nullptr;
    if (file) g_object_unref(file);
    if (path) {
      saved->target = fs::path(path);
      saved->part = download_part_path(*saved->target);
      g_free(path);
      char* uri = g_filename_to_uri(saved->part->c_str(), nullptr, nullptr);
      g_log(log_domain, G_LOG_LEVEL_DEBUG, "download saving to %s", saved->target->c_str());
      // The part is ours; the dialog has asked the user about the chosen file itself.
      webkit_download_set_allow_overwrite(saved->download, TRUE);
      webkit_download_set_destination(saved->download, uri);
      g_free(uri);
    } else {
      refuse(saved->download, "the chosen place is not a local file");
    }
  } else {
    g_log(log_domain, G_LOG_LEVEL_DEBUG, "download cancelled in the save dialog");
    webkit_download_cancel(saved->download);
  }
  // The toolkit still uses the dialog after this handler: it goes once the loop is idle again.
  g_signal_handlers_disconnect_by_data(dialog, data);
  g_idle_add(
      [](gpointer dialog) {
        g_object_unref(dialog);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(dialog));
  saved->dialog = {};
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* saved = static_cast<SavedDownload*>(data);
  if (saved->state->dialog_open) {
    refuse(download, "a save dialog is already open");
    return TRUE;
  }
  auto name = safe_download_name(suggested ? suggested : "");
  if (!name) {
    refuse(download, name.error());
    return TRUE;
  }
  WebKitWebView* view = webkit_download_get_web_view(download);
  GtkWidget* toplevel = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
  GtkWindow* parent = toplevel && GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  saved->dialog = ObjectRef<GtkFileChooserNative>::adopt(
      gtk_file_chooser_native_new(dialog_title, parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr));
  auto* chooser = GTK_FILE_CHOOSER(saved->dialog.get());
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (auto folder = proposed_folder()) gtk_file_chooser_set_current_folder(chooser, folder->c_str());
  gtk_file_chooser_set_current_name(chooser, name->c_str());
  // Not modal: the toolkit ignores a request to close the window while a modal dialog holds its
  // input, so a page that starts a download as it loads would keep the user from closing it.
  // Downloads that start meanwhile are refused all the same.
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(saved->dialog.get()), FALSE);
  g_signal_connect(saved->dialog.get(), "response", G_CALLBACK(on_response), saved);
  saved->state->dialog_open = true;
  g_log(log_domain, G_LOG_LEVEL_DEBUG, "save dialog opened for %s", name->c_str());
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(saved->dialog.get()));
  // The engine waits for webkit_download_set_destination or a cancellation.
  return TRUE;
}

void on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto* saved = static_cast<SavedDownload*>(data);
  saved->failed = true;
  if (saved->part) {
    discard_download(*saved->part);
    std::fprintf(stderr, "download failed: %s\n", error ? error->message : "unknown error");
  }
}

void on_finished(WebKitDownload*, gpointer data) {
  auto* saved = static_cast<SavedDownload*>(data);
  saved->state->running.erase(saved);
  if (saved->failed || !saved->part) return;
  if (auto moved = complete_download(*saved->part, *saved->target); !moved) {
    std::fprintf(stderr, "download not saved: %s\n", moved.error().c_str());
    return;
  }
  g_log(log_domain, G_LOG_LEVEL_DEBUG, "download saved: %s", saved->target->c_str());
}

}  // namespace

DownloadSaving::DownloadSaving(WebKitWebContext* context)
    : context_(context), state_(std::make_shared<State>()) {
  g_signal_connect(context_, "download-started", G_CALLBACK(on_started), this);
}

DownloadSaving::~DownloadSaving() {
  g_signal_handlers_disconnect_by_data(context_, this);
  // Cancelling may end a record at once; the set is copied first.
  std::set<SavedDownload*> running = state_->running;
  for (SavedDownload* saved : running) {
    if (saved->dialog) {
      g_signal_handlers_disconnect_by_data(saved->dialog.get(), saved);
      gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(saved->dialog.get()));
      saved->dialog = {};
    }
    webkit_download_cancel(saved->download);
    if (saved->part) discard_download(*saved->part);
  }
}

void DownloadSaving::on_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* self = static_cast<DownloadSaving*>(data);
  auto* saved = new SavedDownload{self->state_, download};
  self->state_->running.insert(saved);
  g_object_set_data_full(G_OBJECT(download), "velquor-saved-download", saved,
                         [](gpointer record) { delete static_cast<SavedDownload*>(record); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), saved);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), saved);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), saved);
}

}  // namespace velquor::platform::gtk
