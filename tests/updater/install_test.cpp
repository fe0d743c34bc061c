#include "updater/install.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <fstream>
#include <regex>
#include <system_error>
#include <thread>

#include "install_test_support.h"
#include "zip_builder.h"

namespace velquor::updater {
namespace {
namespace fs = std::filesystem;
using namespace std::string_literals;
using testing_zip::make_zip;
using testing_zip::ZipEntry;

// The s suffix keeps the bytes after \x00, where a plain literal would end. Comparing the written
// file with this string therefore also covers content behind a zero byte.
const std::string kExePackage = "MZ\x90\x00 not really a program"s;

// Relaunch is not set here: the expected /R /ARGS rests on it being on by default. The single
// program argument is the program itself, so nothing follows /ARGS.
InstallRequest quiet_request() {
  InstallRequest request;
  request.product_name = "Velquor";
  request.version = "1.2.0";
  request.mode = WindowsInstallMode::quiet;
  request.program_args = {"/opt/velquor/velquor"};
  return request;
}

class Install : public testing::Test {
 protected:
  // With one name in the list each draw returns AbC123. A second install() in the same test would
  // clash with the folder left by the first, so such tests set a new name.
  void SetUp() override {
    env.temp = scratch.path();
    env.random_names = {"AbC123"};
  }
  fs::path working_folder() const { return scratch.path() / "Velquor-1.2.0-updater-AbC123"; }

  ScratchFolder scratch;
  RecordingEnvironment env;
};

// The before_exit hook runs ahead of the start, not between start and exit. The recorded exit
// returns, so install() comes back with a success here. The installer file must exist when the
// start is requested and must stay afterwards, because the started program is that file.
TEST_F(Install, ExecutableInstallerStartsAndExits) {
  InstallRequest request = quiet_request();
  request.before_exit = [this] { env.events.push_back("before_exit"); };
  auto result = install(request, kExePackage, env);
  ASSERT_TRUE(result) << result.error().message;
  fs::path installer = working_folder() / "Velquor-1.2.0-installer.exe";
  EXPECT_EQ(env.program, installer.string());
  EXPECT_EQ(env.parameters, "/S /UPDATE /R /ARGS");
  EXPECT_EQ(env.events, (std::vector<std::string>{"before_exit", "shell", "exit 0"}));
  EXPECT_TRUE(env.program_existed_at_start);
  EXPECT_EQ(read_file(installer), kExePackage);
}

TEST_F(Install, WindowsInstallerGoesThroughMsiexec) {
  const std::string msi = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 package"s;
  env.system_root = "C:\\Windows";
  InstallRequest request = quiet_request();
  request.relaunch = false;
  ASSERT_TRUE(install(request, msi, env));
  fs::path installer = working_folder() / "Velquor-1.2.0-installer.msi";
  EXPECT_EQ(env.program, "C:\\Windows\\System32\\msiexec.exe");
  EXPECT_EQ(env.parameters, "/i \"" + installer.string() + "\" /quiet /promptrestart");

  // The first run left its folder behind, so the second needs another name. Without SYSTEMROOT the
  // bare program name is used.
  env.system_root.reset();
  env.random_names = {"Other1"};
  env.next_name = 0;
  ASSERT_TRUE(install(request, msi, env));
  EXPECT_EQ(env.program, "msiexec.exe");
}

// After a failed start the written installer is removed but its folder stays, empty. No exit is
// recorded, so the caller gets the error and goes on running.
TEST_F(Install, StartFailureDeletesInstallerKeepsFolder) {
  env.shell_result = 31;
  auto result = install(quiet_request(), kExePackage, env);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), UpdaterError::of(UpdaterErrorKind::io, "no application is associated with the installer"));
  EXPECT_TRUE(fs::is_directory(working_folder()));
  EXPECT_TRUE(fs::is_empty(working_folder()));
  EXPECT_EQ(env.events, (std::vector<std::string>{"shell"}));
}

// The shell reports a started program by a value above 32; 32 itself is a failure.
TEST_F(Install, StartResultOfThirtyTwoIsAFailureAndThirtyThreeAStart) {
  env.shell_result = 32;
  auto failed = install(quiet_request(), kExePackage, env);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), UpdaterError::of(UpdaterErrorKind::io, "the specified DLL was not found"));
  EXPECT_EQ(env.events, (std::vector<std::string>{"shell"}));

  env.shell_result = 33;
  env.events.clear();
  env.random_names = {"AbC124"};
  env.next_name = 0;
  EXPECT_TRUE(install(quiet_request(), kExePackage, env));
  EXPECT_EQ(env.events, (std::vector<std::string>{"shell", "exit 0"}));
}

TEST_F(Install, WorkingFolderIsTheUsersAlone) {
  ASSERT_TRUE(install(quiet_request(), kExePackage, env));
#ifdef _WIN32
  // Windows keeps no mode bits; the folder's access list is read back by test_os
  // (Scratch.PrivateFolderListsTheUserAlone).
  EXPECT_TRUE(fs::is_directory(working_folder()));
#else
  EXPECT_EQ(fs::status(working_folder()).permissions() & fs::perms::all, fs::perms::owner_all);
#endif
}

// The kind is checked before the working folder is created, which is why the scratch folder stays
// empty.
TEST_F(Install, UnrecognisedPackageWritesNothing) {
  auto result = install(quiet_request(), "#!/bin/sh\n", env);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), UpdaterError::installer_format_invalid());
  EXPECT_TRUE(scratch.names().empty());
}

TEST_F(Install, WorkingFolderDrawsAgainOnClash) {
  fs::create_directory(scratch.path() / "Velquor-1.2.0-updater-Taken1");
  env.random_names = {"Taken1", "AbC123"};
  ASSERT_TRUE(install(quiet_request(), kExePackage, env));
  EXPECT_EQ(env.program, (working_folder() / "Velquor-1.2.0-installer.exe").string());
}

// The only name on offer is already taken, so each draw clashes. The recorder's counter shows that
// 65536 names are drawn before giving up.
TEST_F(Install, TooManyTemporaryFiles) {
  fs::create_directory(working_folder());
  auto result = install(quiet_request(), kExePackage, env);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), UpdaterError::of(UpdaterErrorKind::io, "too many temporary files exist"));
  EXPECT_EQ(env.next_name, 65536u);
}

TEST_F(Install, MissingTemporaryFolderIsAnIoFailure) {
  env.temp = scratch.path() / "gone";
  auto result = install(quiet_request(), kExePackage, env);
  ASSERT_FALSE(result);
#ifdef _WIN32
  // The system's own text for a path that is not there (Wine words it its own way).
  EXPECT_EQ(result.error(), UpdaterError::of(UpdaterErrorKind::io, std::system_category().message(3) + " (os error 3)"));
#else
  EXPECT_EQ(result.error(), UpdaterError::of(UpdaterErrorKind::io, "No such file or directory (os error 2)"));
#endif
}

// app/inner.exe comes first but lies in a subfolder, so setup.msi is chosen; the other entry is
// still extracted. The content of setup.msi is just the text "msi", so inside an archive the
// extension decides the kind, not the leading bytes.
TEST_F(Install, ZipTakesFirstTopLevelInstaller) {
  std::string zip = make_zip({{"notes.txt", "x"}, {"app/", ""}, {"app/inner.exe", "MZ"}, {"setup.msi", "msi"}});
  ASSERT_TRUE(install(quiet_request(), zip, env));
  EXPECT_EQ(env.program, "msiexec.exe");
  EXPECT_EQ(read_file(working_folder() / "app" / "inner.exe"), "MZ");
  // Compares only the start: the 4 characters of /i and the opening quote, then the folder.
  EXPECT_EQ(env.parameters.substr(0, 4 + working_folder().string().size()),
            "/i \"" + working_folder().string());
}

// Archivers that write paths relative to "." name the folder itself "./": it is the extraction
// folder, not a way out of it.
TEST_F(Install, ZipEntriesBelowDotExtractNormally) {
  std::string zip = make_zip({{"./", ""}, {"./app/", ""}, {"./app/data.txt", "d"}, {"./setup.exe", "MZ"}});
  auto result = install(quiet_request(), zip, env);
  ASSERT_TRUE(result) << result.error().message;
  // The leading dot is dropped: ./setup.exe counts as top level and is started under a path
  // without it.
  EXPECT_EQ(env.program, (working_folder() / "setup.exe").string());
  EXPECT_EQ(read_file(working_folder() / "app" / "data.txt"), "d");
}

TEST_F(Install, ZipStartFailureKeepsExtractedFiles) {
  env.shell_result = 2;
  auto result = install(quiet_request(), make_zip({{"setup.exe", "MZ"}}), env);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, os_error_text(2, "The system cannot find the file specified."));
  EXPECT_TRUE(fs::exists(working_folder() / "setup.exe"));
}

// The extension is matched in lower case and at the end of the name. A name that is nothing but
// .exe, a folder called x.exe and an installer in a subfolder do not count.
TEST_F(Install, ZipWithoutTopLevelInstaller) {
  const std::vector<std::vector<ZipEntry>> archives = {
      {{"app/", ""}, {"app/setup.exe", "MZ"}},
      {{"Setup.EXE", "MZ"}},
      {{"setup.exe.txt", "MZ"}, {".exe", "MZ"}},
      {{"x.exe/", ""}, {"x.exe/readme.txt", "a folder, not an installer"}},
  };
  for (const auto& entries : archives) {
    // The draw counter grows with each install(), giving Zip0xx, Zip1xx and so on, so no archive
    // meets the folder of the one before.
    env.random_names = {"Zip" + std::to_string(env.next_name) + "xx"};
    auto result = install(quiet_request(), make_zip(entries), env);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), UpdaterError::binary_missing_in_archive());
  }
  EXPECT_TRUE(env.events.empty());
}

// The first four bytes pass as zip, so the folder already exists when reading the archive fails,
// and it is kept.
TEST_F(Install, BrokenZipIsArchiveInvalid) {
  auto result = install(quiet_request(), "PK\x03\x04 broken"s, env);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, UpdaterErrorKind::archive_invalid);
  EXPECT_TRUE(fs::is_directory(working_folder()));
}

// Entries that would land outside the working folder are refused, never written.
TEST_F(Install, ZipEntriesEscapingTheFolderAreRefused) {
  // Covers climbing, absolute, drive and backslash forms, then a link. In a/../../evil.exe the
  // first .. only leaves a, and the second leaves the working folder. Backslashes are ordinary
  // name characters on Linux but separators on Windows, so they are refused here too.
  const std::vector<ZipEntry> hostile = {
      {"../evil.exe", "MZ"},
      {"a/../../evil.exe", "MZ"},
      {"./../evil.exe", "MZ"},
      {"..\\evil.exe", "MZ"},
      {"/tmp/evil.exe", "MZ"},
      {"\\evil.exe", "MZ"},
      {"C:evil.exe", "MZ"},
      {"C:/evil.exe", "MZ"},
      {"link.exe", "/etc/passwd", true},
  };
  int round = 0;
  for (const ZipEntry& entry : hostile) {
    env.random_names = {"Slip" + std::to_string(round++) + "x"};
    auto result = install(quiet_request(), make_zip({{"readme.txt", "hi"}, entry}), env);
    ASSERT_FALSE(result) << entry.name;
    EXPECT_EQ(result.error().kind, UpdaterErrorKind::archive_invalid) << entry.name;
    // The message has to quote the entry name exactly as the archive spells it.
    EXPECT_NE(result.error().message.find(entry.name), std::string::npos) << result.error().message;
  }
  // The working folders sit directly in the scratch folder, so one step up lands inside this scan.
  // symlink_status looks at the link itself and not at its target.
  for (const auto& item : fs::recursive_directory_iterator(scratch.path())) {
    EXPECT_NE(item.path().filename(), "evil.exe") << item.path();
    EXPECT_FALSE(fs::is_symlink(item.symlink_status())) << item.path();
  }
  EXPECT_FALSE(fs::exists(scratch.path().parent_path() / "evil.exe"));
  EXPECT_TRUE(env.events.empty());
}

// An archive over the entry or size limits is refused before anything is written: the working
// folder stays empty.
TEST_F(Install, ZipOverItsLimitsIsRefusedBeforeWriting) {
  struct Case {
    const char* name;
    std::uint64_t max_unpacked_bytes;
    std::uint64_t max_entries;
    const char* error_part;
  };
  const Case cases[] = {
      {"too many entries", 1 << 20, 3, "the archive holds 4 entries, more than the limit of 3"},
      {"too large unpacked", 3000, 100, "the archive unpacks to more than the limit of 3000 bytes"},
  };
  const std::string package = make_zip({{"readme.txt", "hi"},
                                        {"setup.exe", "MZ" + std::string(4000, 'x')},
                                        {"app/", ""},
                                        {"app/data.bin", std::string(10, 'y')}});
  int round = 0;
  for (const Case& c : cases) {
    env.random_names = {"Caps" + std::to_string(round++) + "x"};
    InstallRequest request = quiet_request();
    request.limits.max_unpacked_bytes = c.max_unpacked_bytes;
    request.limits.max_entries = c.max_entries;
    auto result = install(request, package, env);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().kind, UpdaterErrorKind::archive_invalid) << c.name;
    EXPECT_EQ(result.error().message, c.error_part) << c.name;
    const fs::path folder = scratch.path() / ("Velquor-1.2.0-updater-" + env.random_names.front());
    EXPECT_TRUE(fs::is_directory(folder)) << c.name;
    EXPECT_TRUE(fs::is_empty(folder)) << c.name;
  }
  EXPECT_TRUE(env.events.empty());
}

// An entry that declares less than it unpacks to (its sizes edited after packing) is cut off at
// what it declared: the declared sizes are what the limits were held against.
TEST_F(Install, ZipEntryUnpackingPastItsDeclaredSizeIsCutOff) {
  std::string package = make_zip({{"setup.exe", "MZ" + std::string(200000, '\0')}});
  auto set_u32 = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) package[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  const std::size_t central = package.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  set_u32(22, 1000);           // the local header's uncompressed size
  set_u32(central + 24, 1000);  // the central directory's
  auto result = install(quiet_request(), package, env);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, UpdaterErrorKind::archive_invalid) << result.error().message;
  EXPECT_EQ(result.error().message, "the archive entry `setup.exe` unpacks to more than its declared 1000 bytes");
  std::error_code ec;
  const auto written = fs::file_size(working_folder() / "setup.exe", ec);
  if (!ec) {
    EXPECT_LE(written, 1000u);
  }
  EXPECT_TRUE(env.events.empty());
}

#ifndef _WIN32
// The real start on this system: a file beginning with "MZ" is not a format Linux runs, which the
// shell reports as "no association".
TEST_F(Install, RealStartOfUnrunnableInstallerFails) {
  struct ScratchSystem : SystemInstallEnvironment {
    fs::path temp;
    fs::path temp_dir() override { return temp; }
    void exit(int) override { ADD_FAILURE() << "exit after a failed start"; }
  } system_env;
  system_env.temp = scratch.path();
  auto result = install(quiet_request(), kExePackage, system_env);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), UpdaterError::of(UpdaterErrorKind::io, "no application is associated with the installer"));
  auto names = scratch.names();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(std::regex_match(names[0], std::regex("Velquor-1\\.2\\.0-updater-[A-Za-z0-9]{6}")));
  EXPECT_TRUE(fs::is_empty(scratch.path() / names[0]));
}

// The whole path on the real system, in a child process because a started installer ends it.
TEST_F(Install, ZipInstallerStartsAndProcessExitsWithZero) {
  const std::string script =
      "#!/bin/sh\n"
      "out=\"$(dirname \"$0\")/args.txt\"\n"
      "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.partial\"\n"
      "mv \"$out.partial\" \"$out\"\n";
  std::string zip = make_zip({{"readme.txt", "hello"}, {"setup.exe", script}});
  InstallRequest request = quiet_request();
  request.program_args = {"/opt/velquor/velquor", "--lang=ar", R"(C:\My Files\)"};

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("TMPDIR", scratch.path().c_str(), 1);
    SystemInstallEnvironment system_env;
    auto result = install(request, zip, system_env);
    _exit(result ? 3 : 4);  // reached only when the process was not ended by the installation
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  auto names = scratch.names();
  ASSERT_EQ(names.size(), 1u);
  fs::path recorded = scratch.path() / names[0] / "args.txt";
  // The installer runs on after the child has gone; give it time to write its record.
  for (int i = 0; i < 500 && !fs::exists(recorded); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(read_file(recorded), "/S\n/UPDATE\n/R\n/ARGS\n--lang=ar\nC:\\My Files\\\n");
}

#else
// The whole path on this system, in a death test's child because a started installer ends it:
// the package's installer (a small program that records its arguments) is started through the
// shell with the update's arguments, and the program ends with 0.
TEST_F(Install, ZipInstallerStartsAndProcessExitsWithZero) {
  std::string zip = make_zip({{"readme.txt", "hello"}, {"setup.exe", read_file(VELQUOR_ARGV_RECORD_PROGRAM)}});
  InstallRequest request = quiet_request();
  request.program_args = {"C:\\Program Files\\Velquor\\velquor.exe", "--lang=ar", R"(C:\My Files\)"};
  // The death test's child runs this test again from its start: it takes the parent's folder.
  wchar_t inherited[MAX_PATH];
  if (GetEnvironmentVariableW(L"VELQUOR_INSTALL_TEST_FOLDER", inherited, MAX_PATH) == 0) {
    SetEnvironmentVariableW(L"VELQUOR_INSTALL_TEST_FOLDER", scratch.path().c_str());
    GetEnvironmentVariableW(L"VELQUOR_INSTALL_TEST_FOLDER", inherited, MAX_PATH);
  }
  const fs::path folder(inherited);
  const fs::path record = folder / "installer-arguments.bin";
  SetEnvironmentVariableW(L"VELQUOR_ARGV_RECORD", record.c_str());
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetEnvironmentVariableW(L"TMP", folder.c_str());
        SystemInstallEnvironment system_env;
        auto result = install(request, zip, system_env);
        std::exit(result ? 3 : 4);  // reached only when the process was not ended by the installation
      },
      ::testing::ExitedWithCode(0), "");
  SetEnvironmentVariableW(L"VELQUOR_ARGV_RECORD", nullptr);
  SetEnvironmentVariableW(L"VELQUOR_INSTALL_TEST_FOLDER", nullptr);
  // The installer runs on after the child has gone; give it time to write its record.
  for (int i = 0; i < 500 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::string expected;
  for (const char* arg : {"/S", "/UPDATE", "/R", "/ARGS", "--lang=ar", "C:\\My Files\\"}) expected += std::string(arg) + '\0';
  EXPECT_EQ(read_file(record), expected);
}
#endif

}  // namespace
}  // namespace velquor::updater
