/*
 * Checks the Windows os helpers against the real system: folders, environment, file creation,
 * access lists, threads and process starts. Tests that touch files use a fixture which empties one
 * folder before each test and deletes it afterwards. The process tests name a file in
 * VELQUOR_ARGV_RECORD, start a recording child that inherits the variable, then poll for that file
 * and compare the arguments in it. Environment variables and standard handles belong to the whole
 * process, so they are set just before the call under test.
 */
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>

#include <cerrno>
#include <cstdint>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "os/environment.h"
#include "os/folders.h"
#include "os/private_folder.h"
#include "os/process.h"
#include "os/shell_execute.h"
#include "os/thread.h"

namespace velquor::os {
namespace {
namespace fs = std::filesystem;
using Args = std::vector<std::string>;

class Scratch : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps simultaneous runs apart. Tests within one run share this path, so
    // whatever an earlier one left is removed before the folder is made.
    dir = fs::temp_directory_path() / ("velquor-os-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code overload does not throw when a file cannot be deleted, for instance because a
    // started child still runs from a copy in this folder.
    fs::remove_all(dir, ignored);
  }
  // The arguments the recording child was started with, once it has written them.
  static std::optional<Args> recorded(const fs::path& record) {
    // Waits at most 600 times 50 ms, about 30 seconds, because the child is detached and there is
    // no handle to wait on.
    for (int i = 0; i < 600 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(record, std::ios::binary);
    // No file means that no child reported, which differs from an empty list: a child started
    // without arguments.
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    Args args;
    std::string all = text.str(), current;
    for (char c : all) {
      // Each argument ends with a NUL, so empty ones survive: the bytes "/S", NUL, NUL give {"/S",
      // ""}. Text after the last NUL would be dropped.
      if (c == '\0') {
        args.push_back(std::move(current));
        // A moved-from string has an unspecified value, so it is cleared before the next argument
        // is collected.
        current.clear();
      } else {
        current.push_back(c);
      }
    }
    return args;
  }
  static fs::path recording_child() { return executable_path().value().parent_path() / "velquor_argv_record.exe"; }
  fs::path dir;
};

TEST(Folders, KnownFoldersAreAbsoluteAndExist) {
  fs::path temp = temp_dir();
  EXPECT_TRUE(temp.is_absolute()) << temp;
  EXPECT_TRUE(fs::is_directory(temp)) << temp;
  auto local = local_app_data_dir();
  ASSERT_TRUE(local) << local.error();
  EXPECT_TRUE(local->is_absolute());
  EXPECT_TRUE(fs::is_directory(*local)) << *local;
}

TEST(Folders, TempDirFollowsTmpMadeAbsolute) {
  std::string old = environment_variable("TMP").value_or("");
  ASSERT_TRUE(SetEnvironmentVariableW(L"TMP", L"relative\\tmp"));
  fs::path temp = temp_dir();
  SetEnvironmentVariableW(L"TMP", fs::path(old).c_str());
  EXPECT_TRUE(temp.is_absolute()) << temp;
  // A path that ends in a separator has an empty filename, so for "...\relative\tmp\" the last
  // folder name comes from the parent path.
  EXPECT_EQ(temp.filename().empty() ? temp.parent_path().filename() : temp.filename(), "tmp") << temp;
}

TEST(Folders, ExecutablePathIsTheRealFile) {
  auto path = executable_path();
  ASSERT_TRUE(path) << path.error();
  EXPECT_TRUE(path->is_absolute());
  EXPECT_EQ(path->filename(), "test_os.exe");
  EXPECT_TRUE(fs::is_regular_file(*path));
  EXPECT_EQ(executable_path().value(), *path);
}

TEST(Environment, WideValuesComeBackAsUtf8) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"VELQUOR_TEST_VALUE", L"\u0641\u0644\u0643\u0648\u0631 x"));
  EXPECT_EQ(environment_variable("VELQUOR_TEST_VALUE"), "\u0641\u0644\u0643\u0648\u0631 x");
  // A null value deletes the variable, so the next read must give nullopt and not an empty string.
  SetEnvironmentVariableW(L"VELQUOR_TEST_VALUE", nullptr);
  EXPECT_EQ(environment_variable("VELQUOR_TEST_VALUE"), std::nullopt);
}

TEST_F(Scratch, ExclusiveCreationRefusesAnExistingFile) {
  fs::path file = dir / "\u0641\u0644\u0643\u0648\u0631-installer.exe";
  std::FILE* first = open_file_for_writing(file, true);
  ASSERT_NE(first, nullptr);
  std::fputs("MZ", first);
  std::fclose(first);
  // Cleared so that the EEXIST below can only come from the refused second open.
  errno = 0;
  EXPECT_EQ(open_file_for_writing(file, true), nullptr);
  EXPECT_EQ(errno, EEXIST);
  std::FILE* again = open_file_for_writing(file, false);
  ASSERT_NE(again, nullptr);
  std::fclose(again);
}

// The folder's access list is its own (nothing inherited from the temporary folder) and lets in
// the current user alone, with full control of the folder and of what is made in it.
TEST_F(Scratch, PrivateFolderListsTheUserAlone) {
  const fs::path folder = dir / "private";
  ASSERT_EQ(create_private_folder(folder).value_or(false), true);
  // True means created and false means already there. Each fallback is the opposite of the
  // expected value, so an error fails the check too.
  EXPECT_EQ(create_private_folder(folder).value_or(true), false);
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // The returned acl points into descriptor, so only descriptor is freed, and only after the last
  // use of acl and its entries.
  ASSERT_EQ(GetNamedSecurityInfoW(folder.wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &acl, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  // Wine keeps no access lists of its own for files: it shows one made from the Unix mode.
  if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr) {
    LocalFree(descriptor);
    GTEST_SKIP() << "Wine keeps no access lists; run test_os.exe on Windows";
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  EXPECT_TRUE(control & SE_DACL_PROTECTED);
  // A null access list would grant everyone full access, so it must be ruled out before the
  // entries are counted.
  ASSERT_NE(acl, nullptr);
  ASSERT_EQ(acl->AceCount, 1);
  ACCESS_ALLOWED_ACE* ace = nullptr;
  ASSERT_TRUE(GetAce(acl, 0, reinterpret_cast<void**>(&ace)));
  EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  EXPECT_EQ(ace->Mask & FILE_ALL_ACCESS, static_cast<DWORD>(FILE_ALL_ACCESS));
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  // TOKEN_USER holds a pointer to a SID stored in this same buffer, so the buffer has to outlive
  // the EqualSid call; the token itself may be closed earlier.
  std::vector<unsigned char> user(256);
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &size));
  CloseHandle(token);
  EXPECT_TRUE(EqualSid(reinterpret_cast<PSID>(&ace->SidStart), reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid));
  LocalFree(descriptor);
}

// The context thread's 8 MiB are all usable: 7 MiB of locals fit (the default 2 MiB would not).
TEST(Thread, RunsWithTheStackAskedFor) {
  bool ran = false;
  auto started = run_on_thread("generated shell context creation", 8 * 1024 * 1024, [&] {
    // Volatile keeps the compiler from dropping the array, and writing both ends touches the full
    // 7 MiB span.
    volatile char big[7 * 1024 * 1024];
    big[0] = 1;
    big[sizeof big - 1] = 2;
    ran = big[0] + big[sizeof big - 1] == 3;
  });
  ASSERT_TRUE(started) << started.error();
  EXPECT_TRUE(ran);
}

// The re-launch's command line, split again by the system, gives back every argument unchanged.
TEST_F(Scratch, RelaunchArgumentsSurviveTheRoundTrip) {
  // These are the hard cases of Windows quoting. "C:\My Files\" needs quotes for its space, and
  // its last backslash must then be doubled or it would escape the closing quote. An empty
  // argument vanishes unless written as "".
  const Args args{"--lang=ar", "C:\\My Files\\", "", "a\"b", "a\\\\\"b", "tab\there", "\u0641\u0644\u0643\u0648\u0631",
                  "/S", "trailing\\\\"};
  fs::path record = dir / "relaunch.bin";
  SetEnvironmentVariableW(L"VELQUOR_ARGV_RECORD", record.c_str());
  auto started = start_detached(recording_child(), args);
  ASSERT_TRUE(started) << started.error();
  auto got = recorded(record);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, args);
}

// The re-launched copy writes where this one does: its standard handles are this process's
// (made inheritable for it), and no other handle this process lets children inherit reaches it.
TEST_F(Scratch, StartDetachedPassesTheStandardHandlesAndNothingElse) {
  const fs::path streams = dir / "streams.txt", record = dir / "handles.bin";
  HANDLE file = CreateFileW(streams.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  // Inheritable on purpose: a start that simply let all inheritable handles through would hand
  // this event to the child. The child gets its numeric value and reports whether it is valid
  // there.
  HANDLE other = CreateEventW(&inheritable, TRUE, FALSE, nullptr);
  ASSERT_NE(other, nullptr);
  const HANDLE saved_output = GetStdHandle(STD_OUTPUT_HANDLE), saved_error = GetStdHandle(STD_ERROR_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, file);  // not inheritable itself
  SetStdHandle(STD_ERROR_HANDLE, file);
  SetEnvironmentVariableW(L"VELQUOR_ARGV_RECORD", record.c_str());
  SetEnvironmentVariableW(L"VELQUOR_ARGV_HANDLE", std::to_wstring(reinterpret_cast<std::uintptr_t>(other)).c_str());
  auto started = start_detached(recording_child(), {"relaunched"});
  // Restored before any assertion, so that failure messages go to the real output and not into the
  // file.
  SetStdHandle(STD_OUTPUT_HANDLE, saved_output);
  SetStdHandle(STD_ERROR_HANDLE, saved_error);
  SetEnvironmentVariableW(L"VELQUOR_ARGV_HANDLE", nullptr);
  ASSERT_TRUE(started) << started.error();
  auto got = recorded(record);
  CloseHandle(other);
  CloseHandle(file);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, (Args{"relaunched", "not inherited"}));
  std::ifstream in(streams, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // Both handles refer to one open file with a single position, so the second line follows the
  // first and does not overwrite it.
  EXPECT_EQ(text.str(), "argv_record: output\nargv_record: error\n");
}

TEST_F(Scratch, StartDetachedReportsTheSystemText) {
  auto missing = start_detached(dir / "missing.exe", {});
  ASSERT_FALSE(missing);
  // Only the code is compared, as the wording before it varies with the system.
  EXPECT_NE(missing.error().find("(os error 2)"), std::string::npos) << missing.error();
}

// The installer is started through the shell with the parameter text as the system splits it.
TEST_F(Scratch, ShellExecuteStartsTheInstallerWithItsParameters) {
  fs::path record = dir / "installer.bin";
  SetEnvironmentVariableW(L"VELQUOR_ARGV_RECORD", record.c_str());
  fs::path installer = dir / "Velquor-1.2.0-installer.exe";
  fs::copy_file(recording_child(), installer);
  // ShellExecute reports success with a value above 32. In the raw string, the two backslashes
  // before the closing quote are read as one, hence the single trailing backslash expected below.
  ASSERT_GT(shell_execute_open(installer.string(), R"(/S /UPDATE /R /ARGS --lang=ar "C:\My Files\\")"), 32);
  auto got = recorded(record);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, (Args{"/S", "/UPDATE", "/R", "/ARGS", "--lang=ar", "C:\\My Files\\"}));
  // A result of 2 is the shell's "file not found".
  EXPECT_EQ(shell_execute_open((dir / "missing.exe").string(), "/S"), 2);
}

// The system's own wording (it differs between Windows versions and Wine), without its line break.
TEST(SystemErrorMessage, SystemTextsWithoutLineBreak) {
  for (int code : {2, 3, 5, 8, 11}) {
    std::string text = system_error_message(code);
    EXPECT_FALSE(text.empty()) << code;
    // Windows ends its message texts with a line break, which must be stripped before the text is
    // put into a longer message.
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << code;
  }
}

}  // namespace
}  // namespace velquor::os
#endif
