// ZIP extraction: any archive is extracted into its folder, or refused, and nothing is ever
// written outside that folder (files are checked as they are opened, folders after each run).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_input.h"
#include "updater/archive.h"

using namespace velquor;
namespace fs = std::filesystem;

namespace {

// A few levels below the root, so that an escape by ".." components still lands under the root
// and is seen by the walk.
struct Sandbox {
  fs::path root;
  fs::path folder;
};

const Sandbox& sandbox() {
  static const Sandbox box = [] {
    std::string pattern = (fs::temp_directory_path() / "velquor-fuzz-zip-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    Sandbox made{fs::path(pattern), fs::path(pattern) / "1" / "2" / "3" / "4" / "extract"};
    std::atexit([] { std::error_code ec; fs::remove_all(sandbox().root, ec); });
    return made;
  }();
  return box;
}

bool inside(const fs::path& path, const fs::path& folder) {
  const fs::path resolved = fs::weakly_canonical(path).lexically_normal();
  const fs::path relative = resolved.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != ".." && !relative.is_absolute();
}

// Everything under the root is the extraction folder's chain or inside it, and no link was made.
void check_tree(const Sandbox& box) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(box.root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path& path = it->path();
    FUZZ_CHECK(!it->is_symlink());
    const bool on_chain = box.folder.string().starts_with(path.string() + "/") || path == box.folder;
    if (!on_chain) FUZZ_CHECK(inside(path, box.folder));
  }
  FUZZ_CHECK(!ec);
}

}  // namespace

// Set while an archive is being extracted (the fuzzer writes its own files too).
static bool extracting = false;

// The extraction opens its files through fopen: linked with --wrap=fopen, every open for writing
// comes here first and must name a file inside the extraction folder.
extern "C" std::FILE* __real_fopen(const char* path, const char* mode);
extern "C" std::FILE* __wrap_fopen(const char* path, const char* mode) {
  if (extracting && (mode[0] == 'w' || mode[0] == 'a')) {
    if (!inside(path, sandbox().folder)) {
      std::fprintf(stderr, "extraction opened %s outside its folder\n", path);
      std::abort();
    }
  }
  return __real_fopen(path, mode);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Sandbox& box = sandbox();
  std::error_code ec;
  fs::remove_all(box.root / "1", ec);
  fs::create_directories(box.folder);
  extracting = true;
  auto extracted = updater::extract_zip(fuzz::as_text(data, size), box.folder);
  extracting = false;
  check_tree(box);
  if (extracted) {
    if (auto installer = updater::find_installer(box.folder)) {
      // Only a regular file in the folder itself can be started as the installer.
      FUZZ_CHECK(installer->first.parent_path() == box.folder);
      FUZZ_CHECK(fs::is_regular_file(fs::symlink_status(installer->first)));
    }
  } else {
    FUZZ_CHECK(!extracted.error().text().empty());
  }
  return 0;
}
