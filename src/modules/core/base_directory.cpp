/*
 * Turns a page's number into a directory and a directory into a path string.
 * base_directory_from_code admits the numbers of the enum; base_directory_path answers temp and
 * resource itself and sends the rest through place_of, which names the user folder to ask for and
 * what to append. A folder that cannot be found becomes the unknown_path error, whichever lookup
 * failed.
 */
#include "modules/core/base_directory.h"

#include "os/folders.h"
#include "os/user_folders.h"

namespace velquor::modules::core {
namespace {

using os::UserFolder;

struct Place {
  UserFolder folder;
  bool per_application = false;  // under the application identifier
  const char* below = nullptr;   // a further folder inside it
};

// Where each code lives, for all but Resource and Temp.
std::optional<Place> place_of(BaseDirectory directory) {
  switch (directory) {
    case BaseDirectory::audio: return Place{UserFolder::audio};
    case BaseDirectory::cache: return Place{UserFolder::cache};
    case BaseDirectory::config: return Place{UserFolder::config};
    case BaseDirectory::data: return Place{UserFolder::data};
    case BaseDirectory::local_data: return Place{UserFolder::local_data};
    case BaseDirectory::document: return Place{UserFolder::document};
    case BaseDirectory::download: return Place{UserFolder::download};
    case BaseDirectory::picture: return Place{UserFolder::picture};
    case BaseDirectory::public_: return Place{UserFolder::public_share};
    case BaseDirectory::video: return Place{UserFolder::video};
    case BaseDirectory::app_config: return Place{UserFolder::config, true};
    case BaseDirectory::app_data: return Place{UserFolder::data, true};
    case BaseDirectory::app_local_data: return Place{UserFolder::local_data, true};
    case BaseDirectory::app_cache: return Place{UserFolder::cache, true};
    case BaseDirectory::app_log: return Place{UserFolder::local_data, true, "logs"};
    case BaseDirectory::desktop: return Place{UserFolder::desktop};
    case BaseDirectory::executable: return Place{UserFolder::executable};
    case BaseDirectory::font: return Place{UserFolder::font};
    case BaseDirectory::home: return Place{UserFolder::home};
    case BaseDirectory::runtime: return Place{UserFolder::runtime};
    case BaseDirectory::template_: return Place{UserFolder::templates};
    // These two have no UserFolder, and base_directory_path answers them before it calls place_of.
    // They are listed instead of using a default label, so a compiler can still warn about an
    // enumerator without a case.
    case BaseDirectory::resource:
    case BaseDirectory::temp: break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<BaseDirectory> base_directory_from_code(std::uint32_t code) {
  // The enum runs without gaps from audio = 1 to template_ = 23, so this range test is enough for
  // the cast to give a named value: 23 passes, 0 and 24 do not. A directory added after template_
  // needs a new upper bound.
  if (code < 1 || code > static_cast<std::uint32_t>(BaseDirectory::template_)) return std::nullopt;
  return static_cast<BaseDirectory>(code);
}

Result<std::string, runtime::ShellError> base_directory_path(BaseDirectory directory,
                                                             std::string_view app_identifier) {
  if (directory == BaseDirectory::temp) return os::temp_dir().string();
  if (directory == BaseDirectory::resource) {
    auto program = os::executable_path();
    if (!program) return make_unexpected(runtime::ShellError::unknown_path());
    return program->parent_path().string();
  }
  const auto place = place_of(directory);
  if (!place) return make_unexpected(runtime::ShellError::unknown_path());
  auto folder = os::user_folder(place->folder);
  if (!folder) return make_unexpected(runtime::ShellError::unknown_path());
  // The identifier goes in before the further folder: app_log for "demo" becomes local_data, then
  // demo, then logs.
  if (place->per_application) *folder /= std::string(app_identifier);
  if (place->below) *folder /= place->below;
  return folder->string();
}

}  // namespace velquor::modules::core
