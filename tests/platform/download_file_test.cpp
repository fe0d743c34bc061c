// A saved download's file appears under its chosen name only when complete.
#include <fstream>

#include <gtest/gtest.h>

#include "platform/download_file.h"

namespace velquor::platform {
namespace {
namespace fs = std::filesystem;

// Gives each test an empty folder on the real file system, named after the test, so that parts and
// targets of different tests never meet.
class DownloadFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("velquor-download-file-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the next step. Binary mode keeps "\r\n" unchanged on Windows.
  static void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
  static std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  fs::path folder_;
};

TEST_F(DownloadFile, ThePartIsAHiddenNameBesideTheTarget) {
  auto target = folder_ / "تقرير.csv";
  // Staying in the target's folder keeps both names on one volume, where a finished part can be
  // renamed without copying.
  EXPECT_EQ(download_part_path(target), folder_ / ".تقرير.csv.velquor-part");
}

TEST_F(DownloadFile, ACompletePartReplacesTheChosenFile) {
  auto target = folder_ / "report.csv";
  // An older file already holds the chosen name, so completion has to overwrite it.
  write(target, "old");
  auto part = download_part_path(target);
  write(part, "new,bytes\r\n");
  ASSERT_TRUE(complete_download(part, target).has_value());
  EXPECT_EQ(read(target), "new,bytes\r\n");
  EXPECT_FALSE(fs::exists(part));
}

TEST_F(DownloadFile, APartThatCannotBeMovedIsRemoved) {
  // This folder is never created, which makes the move fail.
  auto target = folder_ / "missing-folder" / "report.csv";
  auto part = folder_ / ".report.csv.velquor-part";
  write(part, "bytes");
  auto moved = complete_download(part, target);
  EXPECT_FALSE(moved.has_value());
  EXPECT_FALSE(fs::exists(part));
  EXPECT_FALSE(fs::exists(target));
  discard_download(part);  // nothing left is no error
}

}  // namespace
}  // namespace velquor::platform
