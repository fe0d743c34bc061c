// The automatic update on the real program: a signed package is installed, a tampered one is not.
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "shell_session.h"

namespace velquor::e2e {
namespace {
using namespace std::chrono_literals;

// A file that cannot be opened reads as empty text, which then fails the caller's comparison.
std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool package_requested(const ShellSession& session) {
  for (const auto& request : session.requests()) {
    // rfind with position 0 can match only at the start, so this is a prefix test:
    // "/packages/a.zip" counts, "/x/packages/a.zip" does not.
    if (request.value("path", "").rfind("/packages/", 0) == 0) return true;
  }
  return false;
}

TEST(Update, SignedZipIsExtractedAndItsInstallerStartedThenTheProgramEnds) {
  ShellSession session("update-signed", {"--offer", "1.2.0", "--kind", "zip"});
  ASSERT_TRUE(session.service_ready());
  // No window is closed here: the program has to end by itself, with code 0, once it has handed
  // over to the installer.
  EXPECT_EQ(session.program().wait(120s), std::optional<int>(0)) << session.program().output();
  // The installer is a process of its own and may write its record after the program has ended,
  // hence the polling.
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(session.installer_record()); }, 20s));
  EXPECT_EQ(read_file(session.installer_record()), "/S\n/UPDATE\n/R\n/ARGS\n");
}

TEST(Update, TamperedSignatureStartsNothingAndTheProgramRunsOn) {
  ShellSession session("update-tampered", {"--offer", "1.2.0", "--kind", "zip", "--tamper"});
  ASSERT_TRUE(session.service_ready());
  // The download must be seen first; without it, a missing installer record would prove only that
  // no update was tried.
  ASSERT_TRUE(eventually([&] { return package_requested(session); }, 90s)) << session.program().output();
  // Give a wrongly accepted package the time to be written out and started.
  std::this_thread::sleep_for(5s);
  EXPECT_TRUE(session.program().running()) << session.program().output();
  EXPECT_FALSE(std::filesystem::exists(session.installer_record()));

  // Closing the window normally and getting code 0 shows that the refused update left the program
  // in working order.
  std::optional<std::string> id;
  ASSERT_TRUE(eventually([&] { return (id = session.window_id(window_title)).has_value(); }, 30s));
  session.close_window(*id);
  EXPECT_EQ(session.program().wait(30s), std::optional<int>(0)) << session.program().output();
}

}  // namespace
}  // namespace velquor::e2e
