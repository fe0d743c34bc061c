#include "updater/install.h"

#include <system_error>

#include <fmt/format.h>

#include "os/private_folder.h"
#include "os/shell_execute.h"
#include "updater/archive.h"
#include "updater/install_arguments.h"
#include "updater/install_file.h"
#include "updater/install_kind.h"

namespace velquor::updater {
namespace fs = std::filesystem;

namespace {

// Bounds the retries after name clashes, so that taken names end in an error and not in an endless
// loop.
constexpr int kWorkingFolderAttempts = 65536;
constexpr std::size_t kRandomChars = 6;

UpdaterError io_error(std::string text) { return UpdaterError::of(UpdaterErrorKind::io, std::move(text)); }

std::string system_text(const std::error_code& error) {
  return fmt::format("{} (os error {})", error.message(), error.value());
}

// A new folder "<product>-<version>-updater-XXXXXX" in the temporary folder, open to the current
// user alone; never removed, so it never clashes with an earlier installation's folder.
Result<fs::path, UpdaterError> create_working_folder(const InstallRequest& request, InstallEnvironment& env) {
  std::error_code ec;
  fs::path temp = fs::absolute(env.temp_dir(), ec);
  if (ec) return make_unexpected(io_error(system_text(ec)));
  std::string prefix = request.product_name + "-" + request.version + "-updater-";
  for (int attempt = 0; attempt < kWorkingFolderAttempts; ++attempt) {
    auto chars = env.random_name_chars(kRandomChars);
    if (!chars) return make_unexpected(io_error(chars.error()));
    fs::path folder = temp / (prefix + *chars);
    auto created = os::create_private_folder(folder);
    if (!created) return make_unexpected(io_error(created.error()));
    if (*created) return folder;
  }
  return make_unexpected(io_error("too many temporary files exist"));
}

// The installer file of an exe or msi package. It must not exist yet; a partly written one is
// deleted.
Result<fs::path, UpdaterError> write_installer_file(const fs::path& folder, const InstallRequest& request,
                                                    InstallerKind kind, std::string_view bytes) {
  fs::path path = folder / (request.product_name + "-" + request.version + "-installer" +
                            (kind == InstallerKind::msi ? ".msi" : ".exe"));
  auto file = open_for_writing(path, /*must_be_new=*/true);
  if (!file) return make_unexpected(io_error(file.error()));
  auto written = file->write(bytes);
  // Buffered bytes may reach the disk only on closing, so a failed close counts as a failed write.
  // The file must also be closed before the shell opens it.
  if (written) written = file->close();
  if (!written) {
    std::error_code ignored;
    fs::remove(path, ignored);
    return make_unexpected(io_error(written.error()));
  }
  return path;
}

struct Installer {
  fs::path path;
  InstallerKind kind;
  bool owned;  // written by us, so deleted again if the start fails
};

Result<Installer, UpdaterError> unpack(const InstallRequest& request, std::string_view bytes,
                                       InstallerKind kind, const fs::path& folder) {
  if (kind != InstallerKind::zip) {
    auto path = write_installer_file(folder, request, kind, bytes);
    if (!path) return make_unexpected(path.error());
    return Installer{*path, kind, true};
  }
  if (auto extracted = extract_zip(bytes, folder, request.limits); !extracted) return make_unexpected(extracted.error());
  auto found = find_installer(folder);
  if (!found) return make_unexpected(found.error());
  return Installer{found->first, found->second, false};
}

}  // namespace

// Codes 2, 3, 5, 8 and 11 are also system error numbers and take the system's own text, so 5 ends
// in "(os error 5)". The other listed codes have fixed wording here, and an unlisted one is
// reported by its number.
UpdaterError shell_execute_failure(std::intptr_t code) {
  auto text = [&]() -> std::string {
    switch (code) {
      case 0: return "the system is out of memory or resources";
      case 2:
      case 3:
      case 5:
      case 8:
      case 11:
        return fmt::format("{} (os error {})", os::system_error_message(static_cast<int>(code)), code);
      case 26: return "a sharing violation occurred";
      case 27:
      case 31: return "no application is associated with the installer";
      case 28:
      case 29:
      case 30: return "the DDE transaction failed";
      case 32: return "the specified DLL was not found";
      default: return fmt::format("ShellExecuteW failed with code {}", code);
    }
  };
  return io_error(text());
}

Result<void, UpdaterError> install(const InstallRequest& request, std::string_view bytes,
                                   InstallEnvironment& env) {
  auto kind = recognise_installer_kind(bytes);
  if (!kind) return make_unexpected(kind.error());
  auto folder = create_working_folder(request, env);
  if (!folder) return make_unexpected(folder.error());
  auto installer = unpack(request, bytes, *kind, *folder);
  if (!installer) return make_unexpected(installer.error());

  // Runs only once an installer is ready, so earlier failures never trigger the hook. It has
  // already run if the start below fails.
  if (request.before_exit) request.before_exit();

  InstallerCommand command{installer->kind, request.mode, path_text(installer->path), request.relaunch,
                           request.program_args, request.installer_args};
  // An msi package is opened by msiexec and its path travels in the parameters; an exe is itself
  // the program, so its parameters leave the path out.
  std::string program = installer->kind == InstallerKind::msi
                            ? msiexec_program(env.variable("SYSTEMROOT"))
                            : path_text(installer->path);
  std::intptr_t result = env.shell_execute(program, installer_parameters(command));
  if (result > 32) {
    // The installer replaces this program's files: nothing else may run, not even clean-up.
    env.exit(0);
    // Reached only with an environment whose exit returns.
    return {};
  }
  if (installer->owned) {
    std::error_code ignored;
    fs::remove(installer->path, ignored);
  }
  return make_unexpected(shell_execute_failure(result));
}

}  // namespace velquor::updater
