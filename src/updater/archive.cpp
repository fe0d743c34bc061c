#include "updater/archive.h"

#include <zip.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "updater/install_file.h"

namespace velquor::updater {
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kUnixFileTypeMask = 0170000;
constexpr std::uint32_t kUnixSymlink = 0120000;

UpdaterError archive_error(std::string text) {
  return UpdaterError::of(UpdaterErrorKind::archive_invalid, std::move(text));
}

struct ArchiveCloser {
  // zip_discard drops the archive without writing anything back, and it also frees the source the
  // archive was opened from.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

Result<Archive, UpdaterError> open_archive(std::string_view bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to take over the buffer: it reads bytes in place, so the caller's data
  // must outlive the returned archive.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return make_unexpected(archive_error(text));
  }
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive == nullptr) {
    // A failed open leaves the source with the caller, while a successful one takes it over, so it
    // is freed only here.
    zip_source_free(source);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return make_unexpected(archive_error(text));
  }
  zip_error_fini(&error);
  return Archive(archive);
}

bool ends_with_separator(std::string_view name) {
  return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// The entry's path below the extraction folder (empty for the folder itself, as in "./"), or
// nothing when the name could reach outside it. Both separators count: the package is made for
// Windows, where a backslash separates too.
std::optional<fs::path> contained_path(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return std::nullopt;
  fs::path relative;
  std::size_t start = 0;
  // A name that ends in a separator gives one last empty part, which is skipped. For example
  // "a\b/./c" has the parts a, b, . and c and becomes a/b/c, while "a/../b" is refused although it
  // would stay inside.
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    // ':' marks a drive ("C:evil") or an alternate data stream on Windows.
    if (part == ".." || part.find(':') != std::string_view::npos) return std::nullopt;
    if (!part.empty() && part != ".") relative /= path_from_text(part);
    start = end + 1;
  }
  return relative;
}

bool is_symlink_entry(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) return false;
  // The upper 16 bits hold the Unix mode when the entry was made on Unix: 0xA1FF0000 shifts down
  // to octal 0120777, which the mask reduces to 0120000, a symbolic link.
  return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & kUnixFileTypeMask) == kUnixSymlink;
}

std::string system_text(const std::error_code& error) {
  return fmt::format("{} (os error {})", error.message(), error.value());
}

// The entries' count and their declared sizes against the limits, before anything is written.
Result<void, UpdaterError> check_declared_sizes(zip_t* archive, zip_uint64_t count, const PackageLimits& limits) {
  if (count > limits.max_entries) {
    return make_unexpected(
        archive_error(fmt::format("the archive holds {} entries, more than the limit of {}", count, limits.max_entries)));
  }
  std::uint64_t total = 0;
  for (zip_uint64_t index = 0; index < count; ++index) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
      return make_unexpected(archive_error(zip_error_strerror(zip_get_error(archive))));
    }
    if (stat.size > limits.max_unpacked_bytes - total) {
      return make_unexpected(archive_error(
          fmt::format("the archive unpacks to more than the limit of {} bytes", limits.max_unpacked_bytes)));
    }
    total += stat.size;
  }
  return {};
}

Result<void, UpdaterError> extract_file(zip_t* archive, zip_uint64_t index, const fs::path& target) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive, index, 0, &stat) != 0) {
    return make_unexpected(archive_error(zip_error_strerror(zip_get_error(archive))));
  }
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return make_unexpected(archive_error(system_text(ec)));
  Entry entry(zip_fopen_index(archive, index, 0));
  if (!entry) return make_unexpected(archive_error(zip_error_strerror(zip_get_error(archive))));
  auto out = open_for_writing(target, /*must_be_new=*/false);
  if (!out) return make_unexpected(archive_error(out.error()));
  std::vector<char> buffer(1 << 16);
  std::uint64_t written_bytes = 0;
  for (;;) {
    zip_int64_t got = zip_fread(entry.get(), buffer.data(), buffer.size());
    if (got < 0) return make_unexpected(archive_error(zip_file_strerror(entry.get())));
    if (got == 0) break;
    // The declared sizes were held against the limits: an entry may not unpack to more.
    written_bytes += static_cast<std::uint64_t>(got);
    if (written_bytes > stat.size) {
      return make_unexpected(archive_error(
          fmt::format("the archive entry `{}` unpacks to more than its declared {} bytes", stat.name, stat.size)));
    }
    if (auto written = out->write({buffer.data(), static_cast<std::size_t>(got)}); !written) {
      return make_unexpected(archive_error(written.error()));
    }
  }
  if (auto closed = out->close(); !closed) return make_unexpected(archive_error(closed.error()));
  return {};
}

}  // namespace

Result<void, UpdaterError> extract_zip(std::string_view bytes, const fs::path& folder, const PackageLimits& limits) {
  auto archive = open_archive(bytes);
  if (!archive) return make_unexpected(archive.error());
  zip_int64_t count = zip_get_num_entries(archive->get(), 0);
  if (auto within = check_declared_sizes(archive->get(), static_cast<zip_uint64_t>(count), limits); !within) {
    return within;
  }
  for (zip_int64_t i = 0; i < count; ++i) {
    auto index = static_cast<zip_uint64_t>(i);
    const char* raw_name = zip_get_name(archive->get(), index, 0);
    if (raw_name == nullptr) {
      return make_unexpected(archive_error(zip_error_strerror(zip_get_error(archive->get()))));
    }
    std::string_view name = raw_name;
    auto relative = contained_path(name);
    // Only a folder entry may name the extraction folder itself; a file needs a name.
    if (relative && relative->empty() && !ends_with_separator(name)) relative.reset();
    if (!relative) {
      return make_unexpected(archive_error(
          fmt::format("the archive entry `{}` would be written outside the extraction folder", name)));
    }
    if (is_symlink_entry(archive->get(), index)) {
      return make_unexpected(archive_error(fmt::format("the archive entry `{}` is a symbolic link", name)));
    }
    fs::path target = relative->empty() ? folder : folder / *relative;
    if (ends_with_separator(name)) {
      std::error_code ec;
      fs::create_directories(target, ec);
      if (ec) return make_unexpected(archive_error(system_text(ec)));
      continue;
    }
    if (auto extracted = extract_file(archive->get(), index, target); !extracted) return extracted;
  }
  return {};
}

Result<std::pair<fs::path, InstallerKind>, UpdaterError> find_installer(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return make_unexpected(UpdaterError::of(UpdaterErrorKind::io, system_text(ec)));
  // On failure increment(ec) makes the iterator the end iterator, so the loop stops, and ec,
  // checked after it, tells a broken listing from one without an installer. type_error is separate
  // so that an entry whose type cannot be read is skipped without ending the search.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // Only a regular file is an installer: a folder named "setup.exe" is not.
    std::error_code type_error;
    if (it->symlink_status(type_error).type() != fs::file_type::regular || type_error) continue;
    fs::path extension = it->path().extension();
    if (extension == ".exe") return std::pair{it->path(), InstallerKind::exe};
    if (extension == ".msi") return std::pair{it->path(), InstallerKind::msi};
  }
  if (ec) return make_unexpected(UpdaterError::of(UpdaterErrorKind::io, system_text(ec)));
  return make_unexpected(UpdaterError::binary_missing_in_archive());
}

}  // namespace velquor::updater
