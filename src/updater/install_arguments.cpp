#include "updater/install_arguments.h"

#include "base/percent.h"
#include "os/shell_execute.h"

namespace velquor::updater {

std::string escape_for_executable_installer(const std::string& arg) {
  // The installer also takes "/" as the start of a switch, so such an argument is quoted too.
  return os::escape_windows_argument(arg, " \t/");
}

// The result sits inside a quoted property value, where a doubled quote stands for one literal
// quote. So "a b" without its quotes becomes ""a b"", and -x=a b becomes -x=""a b"".
std::string escape_for_windows_installer(const std::string& arg) {
  // Without this case an empty argument would pass the test below unchanged and vanish from the
  // joined text.
  if (arg.empty()) return "\"\"\"\"";
  std::string text = base::utf8_lossy(arg);
  if (text.find_first_of(" \"") == std::string::npos) return text;
  std::string escaped;
  for (char c : text) {
    if (c == '"') {
      // A quote inside the argument takes four characters, twice the doubled quote that delimits
      // an argument.
      escaped += "\"\"\"\"";
    } else {
      escaped.push_back(c);
    }
  }
  // A "-name=value" option keeps its name outside the quotes.
  std::size_t equals = escaped.find('=');
  // Only the first "=" splits the option, so -x=a b=c becomes -x=""a b=c"".
  if (escaped.starts_with('-') && equals != std::string::npos) {
    return escaped.substr(0, equals) + "=\"\"" + escaped.substr(equals + 1) + "\"\"";
  }
  return "\"\"" + escaped + "\"\"";
}

namespace {

// A null result means that no mode switch is added, which is the case for basic_ui.
const char* exe_mode_argument(WindowsInstallMode mode) {
  switch (mode) {
    case WindowsInstallMode::basic_ui: return nullptr;
    case WindowsInstallMode::quiet: return "/S";
    case WindowsInstallMode::passive: return "/P";
  }
  return nullptr;
}

// Unlike the executable installer's modes, every mode has a switch here, so the result is never
// null and can go straight into the list.
const char* msi_mode_argument(WindowsInstallMode mode) {
  switch (mode) {
    case WindowsInstallMode::basic_ui: return "/qb+";
    case WindowsInstallMode::quiet: return "/quiet";
    case WindowsInstallMode::passive: return "/passive";
  }
  return "/passive";
}

// The arguments after the program path.
std::vector<std::string> passed_on(const std::vector<std::string>& program_args) {
  // Stepping past the first element of an empty list would be undefined, so it is handled apart. A
  // list with just the program path also gives an empty result.
  if (program_args.empty()) return {};
  return {program_args.begin() + 1, program_args.end()};
}

std::string join_with_blanks(const std::vector<std::string>& parts) {
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) joined.push_back(' ');
    joined += parts[i];
  }
  return joined;
}

std::vector<std::string> exe_arguments(const InstallerCommand& command) {
  std::vector<std::string> args;
  if (const char* mode = exe_mode_argument(command.mode)) args.emplace_back(mode);
  args.emplace_back("/UPDATE");
  if (command.relaunch && command.mode != WindowsInstallMode::basic_ui) args.emplace_back("/R");
  // The installer reads its own switches only before "/ARGS": everything after it is the
  // program's command line, handed back to the program unread.
  args.insert(args.end(), command.installer_args.begin(), command.installer_args.end());
  if (command.relaunch) {
    args.emplace_back("/ARGS");
    for (const std::string& arg : passed_on(command.program_args)) {
      args.push_back(escape_for_executable_installer(arg));
    }
  }
  return args;
}

std::vector<std::string> msi_arguments(const InstallerCommand& command) {
  // The path is quoted here because it may contain blanks and the later join would let them split
  // it.
  std::vector<std::string> args = {"/i", "\"" + command.installer_path + "\"",
                                   msi_mode_argument(command.mode), "/promptrestart"};
  args.insert(args.end(), command.installer_args.begin(), command.installer_args.end());
  if (command.relaunch) {
    args.emplace_back("AUTOLAUNCHAPP=True");
    std::vector<std::string> escaped;
    for (const std::string& arg : passed_on(command.program_args)) {
      escaped.push_back(escape_for_windows_installer(arg));
    }
    std::string launch_args = join_with_blanks(escaped);
    // These quotes enclose the whole value: the arguments "a b" and "c" give LAUNCHAPPARGS="""a
    // b"" c". With no arguments the property is still written, with an empty value.
    args.push_back("LAUNCHAPPARGS=\"" + launch_args + "\"");
  }
  return args;
}

}  // namespace

// Any kind but msi takes the executable branch, so a zip must have been resolved to the installer
// inside it before this call.
std::vector<std::string> installer_arguments(const InstallerCommand& command) {
  return command.kind == InstallerKind::msi ? msi_arguments(command) : exe_arguments(command);
}

std::string installer_parameters(const InstallerCommand& command) {
  return join_with_blanks(installer_arguments(command));
}

std::string msiexec_program(const std::optional<std::string>& system_root) {
  // With a root of C:\Windows this gives C:\Windows\System32\msiexec.exe; the full path avoids a
  // search for the program by its bare name.
  if (system_root && base::is_valid_utf8(*system_root)) return *system_root + "\\System32\\msiexec.exe";
  return "msiexec.exe";
}

}  // namespace velquor::updater
