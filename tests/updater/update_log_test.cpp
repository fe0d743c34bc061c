#include "updater/update_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

#include "install_test_support.h"

namespace velquor::updater {
namespace {
namespace fs = std::filesystem;

TEST(UpdateLog, LinesAreStampedAndRotateIntoTwoFilesAtMost) {
  ScratchFolder scratch;
  const fs::path path = scratch.path() / "data" / "updater.log";
  constexpr std::uintmax_t limit = 200;
  UpdateLog log(path, limit);
  log.write("first");
  EXPECT_TRUE(std::regex_match(read_file(path), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ first\n)")))
      << read_file(path);
  for (int i = 0; i < 40; ++i) log.write("line " + std::to_string(i));

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path.parent_path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"updater.log", "updater.log.1"}));
  EXPECT_LE(fs::file_size(path), limit);
  EXPECT_LE(fs::file_size(scratch.path() / "data" / "updater.log.1"), limit);
  EXPECT_TRUE(read_file(path).ends_with(" line 39\n"));
  EXPECT_EQ(read_file(path).find("first"), std::string::npos);
}

TEST(UpdateLog, AddressesLoseCredentialsAndQueries) {
  const std::pair<const char*, const char*> cases[] = {
      {"error sending request for url "
       "(https://user:secret@proxy.example:8080/p?x=1): refused",
       "error sending request for url (https://proxy.example:8080/p): refused"},
      {"download of https://cdn.example/pkg.exe?token=abc refused", "download of https://cdn.example/pkg.exe refused"},
      {"`http://a@b/c` and socks5://u:p@h", "`http://b/c` and socks5://h"},
      {"no address at all: user@example", "no address at all: user@example"},
      {"https://host/path@part", "https://host/path@part"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(without_secrets(text), expected) << text;
}

}  // namespace
}  // namespace velquor::updater
