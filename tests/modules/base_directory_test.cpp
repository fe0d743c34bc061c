// Every base-directory code a page can name, resolved the way the system names the folder.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "modules/core/base_directory.h"
#include "os/folders.h"

namespace velquor::modules::core {
namespace {
namespace fs = std::filesystem;

// Becomes the last folder name of the app_ directories, and the one before "logs" in app_log.
constexpr const char* app_id = "com.velquor.desktop";

// Pins both ends of the range and one code in the middle. The numbers come from pages, so shifting
// an enumerator would silently send a page to another folder.
TEST(BaseDirectory, CodesOneToTwentyThree) {
  EXPECT_FALSE(base_directory_from_code(0));
  EXPECT_FALSE(base_directory_from_code(24));
  EXPECT_EQ(base_directory_from_code(1), BaseDirectory::audio);
  EXPECT_EQ(base_directory_from_code(12), BaseDirectory::temp);
  EXPECT_EQ(base_directory_from_code(23), BaseDirectory::template_);
}

#ifndef _WIN32
// Sets or unsets one environment variable for the length of a scope and then puts the earlier
// state back, so that tests do not affect each other through the process environment.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    // Copied into a string, because the memory getenv points to may change once the variable is
    // set again.
    if (const char* old = std::getenv(name)) old_ = old;
    set(value);
  }
  // If the variable did not exist before, old_ is empty and the variable is unset again, not left
  // behind as an empty one.
  ~ScopedEnv() { set(old_); }

 private:
  // nullopt removes the variable, whereas an empty string leaves it defined without a value.
  void set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

// Gives each test a fresh home folder on disk but leaves HOME alone: the test points HOME there
// itself with a ScopedEnv. Those are locals of the test body, so the environment is restored
// before TearDown deletes the folder.
class XdgHome : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, which is why it gets a writable string and
    // why pattern holds the real folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "velquor-dirs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    home = pattern;
    fs::create_directories(home / ".config");
  }
  void TearDown() override { fs::remove_all(home); }
  // The temporary stream is closed at the end of the statement, so the text is on disk before any
  // path is resolved.
  void write_user_dirs(const std::string& text) { std::ofstream(home / ".config" / "user-dirs.dirs") << text; }
  // Folds a failure into the text "error: ...", so that a table of expected paths can also hold an
  // expected error.
  std::string path(BaseDirectory directory) {
    auto resolved = base_directory_path(directory, app_id);
    return resolved ? *resolved : "error: " + resolved.error().text;
  }
  fs::path home;
};

// A home with user-dirs.dirs as xdg-user-dirs-update writes it (plus a few damaged entries), and
// no XDG variable set: every code from its rule.
TEST_F(XdgHome, EveryCodeFollowsTheXdgRules) {
  // Each line tests one parsing rule. "$HOME/" has to give the home without its trailing slash,
  // the template folder loses its slash too, and the public folder allows spaces around the name
  // and the equals sign as well as escaped quotes.
  write_user_dirs(
      "# written by xdg-user-dirs-update\n"
      "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
      "XDG_DOWNLOAD_DIR=\"$HOME/\"\n"
      "XDG_TEMPLATES_DIR=\"/srv/shared templates/\"\n"
      "  XDG_PUBLICSHARE_DIR = \"$HOME/Public \\\"files\\\"\"\n"
      "XDG_DOCUMENTS_DIR=\"Documents\"\n"          // relative: not allowed, so the usual name
      "XDG_MUSIC_DIR=\"$HOMEMusic\"\n"              // not $HOME followed by a slash
      "XDG_PICTURES_DIR=\"$HOME/Bilder\n"           // unclosed quote
      "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n"
      "XDG_VIDEOS_DIR=\"$HOME/Videos2\"\n");        // the last entry wins
  // The variables the rules may consult are pinned or removed here; otherwise the result would
  // depend on the account running the test.
  ScopedEnv env_home("HOME", home.string());
  ScopedEnv tmp("TMPDIR", "/var/tmp");
  ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv data("XDG_DATA_HOME", std::nullopt);
  ScopedEnv cache("XDG_CACHE_HOME", std::nullopt);
  ScopedEnv bin("XDG_BIN_HOME", std::nullopt);
  ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");
  const std::string h = home.string();
  // The resource folder is expected to be the one that holds the running executable, here the test
  // binary.
  const std::string exe_dir = os::executable_path()->parent_path().string();
  // The damaged entries show up as defaults: "$HOMEMusic" gives Music under the home, the unclosed
  // quote gives Pictures instead of Bilder, and the relative entry gives Documents. On this
  // platform data and local_data are the same folder, and so are their app_ variants.
  const std::pair<BaseDirectory, std::string> cases[] = {
      {BaseDirectory::audio, h + "/Music"},
      {BaseDirectory::cache, h + "/.cache"},
      {BaseDirectory::config, h + "/.config"},
      {BaseDirectory::data, h + "/.local/share"},
      {BaseDirectory::local_data, h + "/.local/share"},
      {BaseDirectory::document, h + "/Documents"},
      {BaseDirectory::download, h},
      {BaseDirectory::picture, h + "/Pictures"},
      {BaseDirectory::public_, h + "/Public \"files\""},
      {BaseDirectory::video, h + "/Videos2"},
      {BaseDirectory::resource, exe_dir},
      {BaseDirectory::temp, "/var/tmp"},
      {BaseDirectory::app_config, h + "/.config/com.velquor.desktop"},
      {BaseDirectory::app_data, h + "/.local/share/com.velquor.desktop"},
      {BaseDirectory::app_local_data, h + "/.local/share/com.velquor.desktop"},
      {BaseDirectory::app_cache, h + "/.cache/com.velquor.desktop"},
      {BaseDirectory::app_log, h + "/.local/share/com.velquor.desktop/logs"},
      {BaseDirectory::desktop, h + "/Schreibtisch"},
      {BaseDirectory::executable, h + "/.local/bin"},
      {BaseDirectory::font, h + "/.local/share/fonts"},
      {BaseDirectory::home, h},
      {BaseDirectory::runtime, "/run/user/1000"},
      {BaseDirectory::template_, "/srv/shared templates"},
  };
  // Stops the test when a row is missing; add a row here together with any new code.
  ASSERT_EQ(std::size(cases), 23u);
  for (const auto& [directory, expected] : cases) {
    EXPECT_EQ(path(directory), expected) << "code " << static_cast<int>(directory);
  }
}

// The XDG variables win when they are absolute paths and are ignored otherwise; the user-dirs
// file is read from the configuration home they name; no runtime folder without its variable.
TEST_F(XdgHome, VariablesWinWhenAbsolute) {
  // The user-dirs file is written only here and not in .config, so "/desk" can come from no other
  // place than the configuration home named by the variable.
  const fs::path config_home = home / "elsewhere";
  fs::create_directories(config_home);
  std::ofstream(config_home / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"/desk\"\n";
  ScopedEnv env_home("HOME", home.string());
  ScopedEnv config("XDG_CONFIG_HOME", config_home.string());
  ScopedEnv data("XDG_DATA_HOME", "/xdg/data");
  // Relative, so it is ignored and the cache falls back to .cache under the home.
  ScopedEnv cache("XDG_CACHE_HOME", "relative/cache");
  ScopedEnv bin("XDG_BIN_HOME", "/xdg/bin");
  ScopedEnv runtime("XDG_RUNTIME_DIR", "");
  // Overriding the data home moves what is derived from it as well: fonts and the log folder are
  // expected under /xdg/data.
  const std::pair<BaseDirectory, std::string> cases[] = {
      {BaseDirectory::config, config_home.string()},
      {BaseDirectory::app_config, (config_home / app_id).string()},
      {BaseDirectory::desktop, "/desk"},
      {BaseDirectory::data, "/xdg/data"},
      {BaseDirectory::font, "/xdg/data/fonts"},
      {BaseDirectory::app_log, std::string("/xdg/data/") + app_id + "/logs"},
      {BaseDirectory::cache, home.string() + "/.cache"},
      {BaseDirectory::executable, "/xdg/bin"},
      {BaseDirectory::runtime, "error: unknown path"},
  };
  for (const auto& [directory, expected] : cases) {
    EXPECT_EQ(path(directory), expected) << "code " << static_cast<int>(directory);
  }
}
#else
// The known folders: every code but Executable and Runtime names an absolute folder.
TEST(BaseDirectory, KnownFoldersOnWindows) {
  // The first test fixes 1 to 23 as the valid range, so the looked-up code is dereferenced without
  // a check.
  for (std::uint32_t code = 1; code <= 23; ++code) {
    const auto directory = *base_directory_from_code(code);
    auto path = base_directory_path(directory, app_id);
    // These two have no counterpart here and must give an error instead of a made-up path.
    if (directory == BaseDirectory::executable || directory == BaseDirectory::runtime) {
      EXPECT_EQ(path.error().text, "unknown path") << code;
    } else {
      // ASSERT and not EXPECT, because the next line dereferences the path.
      ASSERT_TRUE(path) << code;
      EXPECT_TRUE(fs::path(*path).is_absolute()) << code << " " << *path;
    }
  }
  // Configuration and data share one folder on Windows, while logs go under the local data folder,
  // in a "logs" folder below the application's id.
  EXPECT_EQ(*base_directory_path(BaseDirectory::config, app_id), *base_directory_path(BaseDirectory::data, app_id));
  EXPECT_EQ(*base_directory_path(BaseDirectory::app_log, app_id),
            (fs::path(*base_directory_path(BaseDirectory::local_data, app_id)) / app_id / "logs").string());
}
#endif

}  // namespace
}  // namespace velquor::modules::core
