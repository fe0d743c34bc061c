/*
 * Loads release.json and rewrites its package URLs in place so that downloads go to the given
 * origin. point_here handles one object at a time, first the top level and then each platform
 * entry; it checks that the file exists in the folder and collects its name. The first failure
 * discards the whole answer.
 */
#include "release_folder.h"

#include <fstream>
#include <sstream>

#include <fmt/format.h>

namespace velquor::devservice {
namespace {

// The file a package URL names: its last path segment, without query or fragment.
std::string file_name_of(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  // "dist/a.zip?x=1" gives "a.zip". Without a slash rfind returns npos, and npos + 1 wraps to 0,
  // so the whole text is the name.
  return path.substr(path.rfind('/') + 1);
}

Result<void, std::string> point_here(nlohmann::ordered_json& entry, const std::filesystem::path& folder,
                                     const std::string& origin, std::set<std::string>& packages) {
  // An object without a text url is left as it is and counts as success, so a release may carry
  // its URLs under platforms alone.
  if (!entry.is_object() || !entry.contains("url") || !entry["url"].is_string()) return {};
  std::string name = file_name_of(entry["url"].get<std::string>());
  std::error_code error;
  if (name.empty() || name == "." || name == ".." ||
      !std::filesystem::is_regular_file(folder / name, error)) {
    return make_unexpected(fmt::format("release.json names {}, which {} does not hold",
                                       entry["url"].get<std::string>(), folder.string()));
  }
  entry["url"] = fmt::format("{}/packages/{}", origin, name);
  // Platforms may share a package; the set keeps its name once.
  packages.insert(name);
  return {};
}

}  // namespace

Result<ReleaseFolderAnswer, std::string> read_release_folder(const std::filesystem::path& folder,
                                                             const std::string& origin) {
  std::filesystem::path file = folder / "release.json";
  std::ifstream in(file, std::ios::binary);
  if (!in) return make_unexpected(fmt::format("cannot read {}", file.string()));
  std::ostringstream text;
  text << in.rdbuf();

  ReleaseFolderAnswer release;
  // With exceptions off, broken or empty text gives a discarded value, which fails the object test
  // below.
  release.answer = nlohmann::ordered_json::parse(text.str(), nullptr, false);
  if (!release.answer.is_object()) {
    return make_unexpected(fmt::format("{} does not hold a JSON object", file.string()));
  }
  if (auto ok = point_here(release.answer, folder, origin, release.packages); !ok) {
    return make_unexpected(ok.error());
  }
  if (release.answer.contains("platforms") && release.answer["platforms"].is_object()) {
    for (auto& [key, entry] : release.answer["platforms"].items()) {
      if (auto ok = point_here(entry, folder, origin, release.packages); !ok) {
        return make_unexpected(ok.error());
      }
    }
  }
  return release;
}

}  // namespace velquor::devservice
