/*
 * Wraps C file output so that failures come back as system error texts, and converts paths to and
 * from UTF-8. An OutputFile owns its handle from opening until close or destruction.
 */
#include "updater/install_file.h"

#include "os/environment.h"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace velquor::updater {

std::string errno_text(int error) { return fmt::format("{} (os error {})", std::strerror(error), error); }

std::string path_text(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The char8_t string makes the path constructor read UTF-8 instead of the platform's narrow
// encoding.
std::filesystem::path path_from_text(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

OutputFile::~OutputFile() {
  if (file_ != nullptr) std::fclose(file_);
}

Result<void, std::string> OutputFile::write(std::string_view bytes) {
  // Cleared so that an old error is not reported; if the library sets none, EIO stands in.
  errno = 0;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    return make_unexpected(errno_text(errno != 0 ? errno : EIO));
  }
  return {};
}

Result<void, std::string> OutputFile::close() {
  // The member is emptied first, so the destructor cannot close the handle twice, even after a
  // failure. Call close once and write nothing afterwards.
  std::FILE* file = std::exchange(file_, nullptr);
  errno = 0;
  if (std::fclose(file) != 0) return make_unexpected(errno_text(errno != 0 ? errno : EIO));
  return {};
}

Result<OutputFile, std::string> open_for_writing(const std::filesystem::path& path, bool must_be_new) {
  errno = 0;
  std::FILE* file = os::open_file_for_writing(path, must_be_new);
  if (file == nullptr) return make_unexpected(errno_text(errno != 0 ? errno : EIO));
  return OutputFile(file);
}

}  // namespace velquor::updater
