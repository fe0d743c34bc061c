#pragma once
// Writing a file of an installation, with the system's error texts ("... (os error N)").
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace velquor::updater {

class OutputFile {
 public:
  OutputFile(std::FILE* file) : file_(file) {}
  OutputFile(OutputFile&& other) noexcept : file_(std::exchange(other.file_, nullptr)) {}
  OutputFile& operator=(OutputFile&&) = delete;
  ~OutputFile();  // closes a file not closed yet, ignoring errors

  Result<void, std::string> write(std::string_view bytes);
  Result<void, std::string> close();

 private:
  std::FILE* file_;
};

// Opens path for writing; with must_be_new an existing file is an error, otherwise it is emptied.
Result<OutputFile, std::string> open_for_writing(const std::filesystem::path& path, bool must_be_new);
// A path as UTF-8 text and back, the same on every system.
std::string path_text(const std::filesystem::path& path);
std::filesystem::path path_from_text(std::string_view text);
// The text of the last failed C library call: strerror and " (os error N)".
std::string errno_text(int error);

}  // namespace velquor::updater
