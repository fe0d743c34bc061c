/*
 * Builds the package files an offer hands out. The zip kind goes through write_zip, which adds a
 * generated shell script as setup.exe and a small release.txt to a libzip archive; the exe kind is
 * a short text behind the letters MZ. Entries are only queued while the archive is open and are
 * written out by zip_close, so an error before that writes no archive.
 */
#include "packages.h"

#include <sys/stat.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include <fmt/format.h>

namespace velquor::devservice {
namespace {

// Single quotes keep every byte of a path literal in sh; a quote itself is closed, escaped, reopened.
std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Worked through: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

Result<void, std::string> write_file(const std::filesystem::path& target, const std::string& bytes) {
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the test, since buffered bytes may reach the file only now; a failed open shows
  // up in the same test.
  out.close();
  if (!out) return make_unexpected(fmt::format("cannot write {}", target.string()));
  return {};
}

// Drops an archive without writing it, which is what the early returns of write_zip need.
struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};

Result<void, std::string> add_entry(zip_t* archive, const char* name, const std::string& bytes,
                                    mode_t mode) {
  // libzip reads the buffer at zip_close, so it has to outlive the archive: it is copied here.
  void* copy = std::malloc(bytes.size() == 0 ? 1 : bytes.size());
  // malloc(0) may return null without memory being short, so an empty entry asks for one byte to
  // keep this test right.
  if (copy == nullptr) return make_unexpected(std::string("out of memory"));
  std::memcpy(copy, bytes.data(), bytes.size());
  zip_source_t* source = zip_source_buffer(archive, copy, bytes.size(), 1);
  // Until a source exists the copy belongs to this function; from then on the source frees it, as
  // the final 1 asks.
  if (source == nullptr) {
    std::free(copy);
    return make_unexpected(std::string(zip_strerror(archive)));
  }
  zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (index < 0) {
    // zip_file_add takes over the source only when it succeeds; freeing the source frees the copy
    // with it.
    zip_source_free(source);
    return make_unexpected(std::string(zip_strerror(archive)));
  }
  // Unix permissions in the upper half of the external attributes: setup.exe stays executable.
  auto attributes = static_cast<zip_uint32_t>((S_IFREG | mode) << 16);
  // For setup.exe the value is 0100755 << 16, or 0x81ED0000; ZIP_OPSYS_UNIX marks it as Unix mode
  // bits.
  if (zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       attributes) < 0) {
    return make_unexpected(std::string(zip_strerror(archive)));
  }
  return {};
}

Result<void, std::string> write_zip(const std::string& version, const std::filesystem::path& record_file,
                                    const std::filesystem::path& target) {
  std::error_code ignored;
  std::filesystem::remove(target, ignored);
  int error_code = 0;
  std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error_code));
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, error_code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return make_unexpected(fmt::format("cannot create {}: {}", target.string(), text));
  }
  if (auto ok = add_entry(archive.get(), "setup.exe", installer_script(version, record_file), 0755); !ok) {
    return ok;
  }
  auto release_text = fmt::format("Velquor {} (dev service package)\n", version);
  if (auto ok = add_entry(archive.get(), "release.txt", release_text, 0644); !ok) return ok;
  // A failed zip_close leaves the archive open, so its error text can still be read and
  // ArchiveCloser then discards it.
  if (zip_close(archive.get()) < 0) {
    return make_unexpected(fmt::format("cannot write {}: {}", target.string(), zip_strerror(archive.get())));
  }
  // zip_close has freed the archive: letting the pointer go keeps the deleter from freeing it
  // again.
  archive.release();
  return {};
}

}  // namespace

std::string package_file_name(const std::string& version, PackageKind kind) {
  return fmt::format("Velquor-{}-setup.{}", version, kind == PackageKind::zip ? "zip" : "exe");
}

// Doubled braces come out of fmt as single ones. The script fills a file with its process id in
// the name and renames it at the end, so a waiting test does not find a half-written record; a
// start without arguments leaves an empty one. version stands unquoted in a shell comment and must
// not contain a line break.
std::string installer_script(const std::string& version, const std::filesystem::path& record_file) {
  return fmt::format(
      "#!/bin/sh\n"
      "# Stand-in installer for Velquor {}, made by the dev service. It records the arguments\n"
      "# it was started with, one per line, so a test can see how the updater launched it.\n"
      "record=\"${{VELQUOR_INSTALLER_RECORD:-}}\"\n"
      "if [ -z \"$record\" ]; then record={}; fi\n"
      "mkdir -p \"$(dirname \"$record\")\" || exit 1\n"
      "partial=\"$record.$$.partial\"\n"
      ": > \"$partial\" || exit 1\n"
      "for arg in \"$@\"; do printf '%s\\n' \"$arg\" >> \"$partial\"; done\n"
      "mv -f \"$partial\" \"$record\"\n",
      version, shell_quoted(record_file.string()));
}

Result<void, std::string> write_package(PackageKind kind, const std::string& version,
                                        const std::filesystem::path& record_file,
                                        const std::filesystem::path& target) {
  if (kind == PackageKind::zip) return write_zip(version, record_file, target);
  std::string bytes = "MZ";
  bytes += fmt::format("\nVelquor {} installer stand-in made by the dev service.\n", version);
  return write_file(target, bytes);
}

}  // namespace velquor::devservice
