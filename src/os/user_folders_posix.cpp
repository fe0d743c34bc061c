#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>

#include "os/user_folders.h"

namespace velquor::os {
namespace fs = std::filesystem;

namespace {

// The XDG rules ignore a variable that is unset, empty or not an absolute path.
std::optional<fs::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

Result<fs::path, std::string> home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return fs::path(home);
  // A service account may run without HOME; the password database still knows the folder.
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && *found->pw_dir != '\0') {
    return fs::path(found->pw_dir);
  }
  return make_unexpected(std::string("the home folder of the current user is unknown"));
}

// A base directory: its variable when usable, else its place under home.
Result<fs::path, std::string> base_dir(const char* variable, const char* under_home) {
  if (auto set = absolute_env(variable)) return *set;
  auto home = home_dir();
  if (!home) return home;
  return *home / under_home;
}

struct UserDirName {
  UserFolder folder;
  std::string_view key;       // the entry in user-dirs.dirs
  std::string_view fallback;  // its usual name under home when the file does not name it
};

constexpr std::array<UserDirName, 8> user_dir_names{{
    {UserFolder::desktop, "XDG_DESKTOP_DIR", "Desktop"},
    {UserFolder::document, "XDG_DOCUMENTS_DIR", "Documents"},
    {UserFolder::download, "XDG_DOWNLOAD_DIR", "Downloads"},
    {UserFolder::audio, "XDG_MUSIC_DIR", "Music"},
    {UserFolder::picture, "XDG_PICTURES_DIR", "Pictures"},
    {UserFolder::public_share, "XDG_PUBLICSHARE_DIR", "Public"},
    {UserFolder::video, "XDG_VIDEOS_DIR", "Videos"},
    {UserFolder::templates, "XDG_TEMPLATES_DIR", "Templates"},
}};

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// The value of `key="..."` in one line of user-dirs.dirs: "$HOME" or "$HOME/..." (relative to
// home) or an absolute path, backslash escapes undone, trailing slashes dropped. Nothing for any
// other line, so a damaged entry falls back like a missing one.
std::optional<fs::path> user_dir_entry(std::string_view line, std::string_view key, const fs::path& home) {
  line = trim_blanks(line);
  if (!line.starts_with(key)) return std::nullopt;
  line = trim_blanks(line.substr(key.size()));
  if (!line.starts_with('=')) return std::nullopt;
  line = trim_blanks(line.substr(1));
  if (!line.starts_with('"')) return std::nullopt;
  line.remove_prefix(1);
  std::string value;
  bool closed = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      value += line[++i];
    } else if (line[i] == '"') {
      closed = true;
      break;
    } else {
      value += line[i];
    }
  }
  if (!closed) return std::nullopt;
  while (value.size() > 1 && value.back() == '/') value.pop_back();
  constexpr std::string_view home_prefix = "$HOME";
  if (std::string_view(value).starts_with(home_prefix)) {
    std::string_view rest = std::string_view(value).substr(home_prefix.size());
    if (!rest.empty() && rest.front() != '/') return std::nullopt;
    while (rest.starts_with('/')) rest.remove_prefix(1);
    return rest.empty() ? home : home / rest;
  }
  if (!value.starts_with('/')) return std::nullopt;
  return fs::path(value);
}

Result<fs::path, std::string> user_dir(const UserDirName& name) {
  auto home = home_dir();
  if (!home) return home;
  auto config = base_dir("XDG_CONFIG_HOME", ".config");
  if (config) {
    std::ifstream file(*config / "user-dirs.dirs");
    std::optional<fs::path> found;
    // The last entry for the key wins, as when the file is read by a shell.
    for (std::string line; std::getline(file, line);) {
      if (auto entry = user_dir_entry(line, name.key, *home)) found = std::move(entry);
    }
    if (found) return *found;
  }
  return *home / name.fallback;
}

}  // namespace

Result<fs::path, std::string> user_folder(UserFolder folder) {
  for (const auto& name : user_dir_names) {
    if (name.folder == folder) return user_dir(name);
  }
  switch (folder) {
    case UserFolder::home:
      return home_dir();
    case UserFolder::cache:
      return base_dir("XDG_CACHE_HOME", ".cache");
    case UserFolder::config:
      return base_dir("XDG_CONFIG_HOME", ".config");
    case UserFolder::data:
    case UserFolder::local_data:
      return base_dir("XDG_DATA_HOME", ".local/share");
    case UserFolder::font: {
      auto data = base_dir("XDG_DATA_HOME", ".local/share");
      if (!data) return data;
      return *data / "fonts";
    }
    case UserFolder::executable:
      return base_dir("XDG_BIN_HOME", ".local/bin");
    case UserFolder::runtime:
      if (auto runtime = absolute_env("XDG_RUNTIME_DIR")) return *runtime;
      return make_unexpected(std::string("XDG_RUNTIME_DIR is not set"));
    default:
      return make_unexpected(std::string("no such folder on this system"));
  }
}

}  // namespace velquor::os
#endif
