#include "updater/install_arguments.h"

#include <gtest/gtest.h>

#include "install_test_support.h"
#include "updater/install.h"
#include "updater/install_kind.h"

namespace velquor::updater {
namespace {

using namespace std::string_literals;

// Two bytes are enough for exe, while msi needs all eight. Zip needs PK followed by one of three
// byte pairs. A leading PK00 counts only when PK 03 04 comes next, so PK00PK 05 06 is refused.
TEST(InstallerKind, RecognisedByLeadingBytes) {
  struct Case {
    std::string bytes;
    std::optional<InstallerKind> kind;  // none: "invalid updater binary format"
  };
  // The strings are built from plain literals and end at the first zero byte, so a row that needs
  // one must use the s suffix.
  const Case cases[] = {
      {"MZ", InstallerKind::exe},
      {"MZx", InstallerKind::exe},
      {"M", std::nullopt},
      {"", std::nullopt},
      {"PK\x03\x04", InstallerKind::zip},
      {"PK\x05\x06rest", InstallerKind::zip},
      {"PK\x07\x08", InstallerKind::zip},
      {"PK00PK\x03\x04", InstallerKind::zip},
      {"PK\x03", std::nullopt},
      {"PK\x01\x02\x03\x04\x05\x06", std::nullopt},
      {"PK00PK\x05\x06", std::nullopt},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", InstallerKind::msi},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A", std::nullopt},
      {"#!/bin/sh", std::nullopt},
  };
  for (const Case& c : cases) {
    auto kind = recognise_installer_kind(c.bytes);
    if (c.kind) {
      ASSERT_TRUE(kind) << c.bytes;
      EXPECT_EQ(*kind, *c.kind) << c.bytes;
    } else {
      ASSERT_FALSE(kind) << c.bytes;
      EXPECT_EQ(kind.error(), UpdaterError::installer_format_invalid());
    }
  }
}

TEST(InstallerEscaping, ExecutableInstaller) {
  const std::pair<std::string, std::string> cases[] = {
      {"", R"("")"},
      {"plain", "plain"},
      {"--lang=ar", "--lang=ar"},
      {"a b", R"("a b")"},
      {"a\tb", "\"a\tb\""},
      {"/flag", R"("/flag")"},
      {R"(a"b)", R"(a\"b)"},
      {R"(a\"b)", R"(a\\\"b)"},
      {R"(a\\b)", R"(a\\b)"},
      {R"(C:\My Files\)", R"("C:\My Files\\")"},
      {R"(x y\\)", R"("x y\\\\")"},
      {R"(say "hi")", R"("say \"hi\"")"},
  };
  for (const auto& [arg, escaped] : cases) EXPECT_EQ(escape_for_executable_installer(arg), escaped) << arg;
}

// This text ends up inside LAUNCHAPPARGS="...", so a wrapping quote is written as two and a quote
// in the argument as four. For an option with a value only the part after = is wrapped: -k="v"
// gives -k=, then 2 + 4 quotes, v, and 4 + 2 quotes. A trailing backslash is not doubled here.
TEST(InstallerEscaping, WindowsInstaller) {
  const std::pair<std::string, std::string> cases[] = {
      {"", R"("""")"},
      {"-x", "-x"},
      {"--lang=ar", "--lang=ar"},
      {"a b", R"(""a b"")"},
      {"--name=a b", R"(--name=""a b"")"},
      {R"(C:\My Files\)", R"(""C:\My Files\"")"},
      {R"(say"hi)", R"(""say""""hi"")"},
      {R"(-k="v")", R"(-k=""""""v"""""")"},
      {"a\xff b", "\"\"a\xEF\xBF\xBD b\"\""},
      {"a\xff", "a\xEF\xBF\xBD"},  // replaced first, then passed as it is
  };
  for (const auto& [arg, escaped] : cases) EXPECT_EQ(escape_for_windows_installer(arg), escaped) << arg;
}

TEST(InstallerParameters, ForEachKindModeAndRelaunch) {
  const std::vector<std::string> program = {R"(C:\Velquor\velquor.exe)", "--lang=ar", R"(C:\My Files\)"};
  const std::vector<std::string> bare = {R"(C:\Velquor\velquor.exe)"};
  const std::string msi = R"(C:\T\Velquor-1.2.0-installer.msi)";
  struct Case {
    InstallerCommand command;
    std::string parameters;
  };
  using M = WindowsInstallMode;
  const Case cases[] = {
      {{InstallerKind::exe, M::quiet, "x.exe", true, bare, {}}, "/S /UPDATE /R /ARGS"},
      {{InstallerKind::exe, M::passive, "x.exe", true, bare, {}}, "/P /UPDATE /R /ARGS"},
      {{InstallerKind::exe, M::basic_ui, "x.exe", true, program, {}}, R"(/UPDATE /ARGS --lang=ar "C:\My Files\\")"},
      {{InstallerKind::exe, M::quiet, "x.exe", false, program, {}}, "/S /UPDATE"},
      {{InstallerKind::exe, M::basic_ui, "x.exe", false, program, {"/D=C:\\x"}}, "/UPDATE /D=C:\\x"},
      {{InstallerKind::exe, M::quiet, "x.exe", true, program, {"/NCRC", ""}},
       R"(/S /UPDATE /R /NCRC  /ARGS --lang=ar "C:\My Files\\")"},
      {{InstallerKind::msi, M::quiet, msi, true, program, {}},
       R"(/i "C:\T\Velquor-1.2.0-installer.msi" /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="--lang=ar ""C:\My Files\""")"},
      {{InstallerKind::msi, M::passive, msi, true, bare, {"ALLUSERS=1"}},
       R"(/i "C:\T\Velquor-1.2.0-installer.msi" /passive /promptrestart ALLUSERS=1 AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
      {{InstallerKind::msi, M::basic_ui, msi, false, program, {"ALLUSERS=1"}},
       R"(/i "C:\T\Velquor-1.2.0-installer.msi" /qb+ /promptrestart ALLUSERS=1)"},
  };
  for (const Case& c : cases) EXPECT_EQ(installer_parameters(c.command), c.parameters);
}

TEST(InstallerProgram, MsiexecFromSystemRoot) {
  EXPECT_EQ(msiexec_program("C:\\Windows"), "C:\\Windows\\System32\\msiexec.exe");
  EXPECT_EQ(msiexec_program(std::nullopt), "msiexec.exe");
  // A root that is not valid UTF-8 is treated like a missing one.
  EXPECT_EQ(msiexec_program("C:\\\xff"), "msiexec.exe");
}

TEST(InstallerStart, FailureTexts) {
  const std::pair<std::intptr_t, std::string> cases[] = {
      {-5, "ShellExecuteW failed with code -5"},
      {0, "the system is out of memory or resources"},
      {1, "ShellExecuteW failed with code 1"},
      {2, os_error_text(2, "The system cannot find the file specified.")},
      {3, os_error_text(3, "The system cannot find the path specified.")},
      {5, os_error_text(5, "Access is denied.")},
      {8, os_error_text(8, "Not enough memory resources are available to process this command.")},
      {11, os_error_text(11, "An attempt was made to load a program with an incorrect format.")},
      {25, "ShellExecuteW failed with code 25"},
      {26, "a sharing violation occurred"},
      {27, "no application is associated with the installer"},
      {28, "the DDE transaction failed"},
      {29, "the DDE transaction failed"},
      {30, "the DDE transaction failed"},
      {31, "no application is associated with the installer"},
      {32, "the specified DLL was not found"},
  };
  for (const auto& [code, text] : cases) {
    EXPECT_EQ(shell_execute_failure(code), UpdaterError::of(UpdaterErrorKind::io, text)) << code;
  }
}

}  // namespace
}  // namespace velquor::updater
