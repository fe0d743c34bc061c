// The name a download is offered under: one plain file name, whatever the page suggested.
#include <gtest/gtest.h>

#include "platform/download_name.h"

namespace velquor::platform {
namespace {

struct NameCase {
  const char* suggested;
  const char* offered;  // nullptr: refused
};

const NameCase name_cases[] = {
    {"report.csv", "report.csv"},
    {"تقرير المبيعات 2024.pdf", "تقرير المبيعات 2024.pdf"},
    // folders are never the page's to choose
    {"../../.bashrc", "bashrc"},
    {"..\\..\\Startup\\run.txt", "run.txt"},
    {"/etc/passwd", "passwd"},
    {"C:\\Windows\\win.ini", "win.ini"},
    // reserved characters become "_", controls and direction overrides go
    {"a<b>c:d\"e|f?g*h.txt", "a_b_c_d_e_f_g_h.txt"},
    {"line\nbreak\t.txt", "linebreak.txt"},
    {"bell\x07\x7f\xc2\x85.txt", "bell.txt"},
    {"invoice\xe2\x80\xae" "fdp.txt", "invoicefdp.txt"},
    {"broken\xff\xfe.csv", "broken__.csv"},
    // leading and trailing dots and spaces
    {"  .hidden.csv. . ", "hidden.csv"},
    {"...", "download"},
    {"", "download"},
    {" ", "download"},
    // Windows device names, with or without an extension, in any case
    {"CON", "_CON"},
    {"nul.txt", "_nul.txt"},
    {"Com1.csv", "_Com1.csv"},
    {"lpt9", "_lpt9"},
    {"com\xc2\xb9.txt", "_com\xc2\xb9.txt"},
    {"aux .csv", "_aux .csv"},
    {"console.txt", "console.txt"},
    {"com10.txt", "com10.txt"},
    // types that run when opened are refused, also behind a trailing dot or space or in upper case
    {"setup.exe", nullptr},
    {"report.csv.EXE", nullptr},
    {"invoice.pdf.lnk", nullptr},
    {"tool.exe. ", nullptr},
    {"script.ps1", nullptr},
    {"page.hta", nullptr},
    {"x.bat", nullptr},
    {"helper.js", nullptr},
    {"launcher.desktop", nullptr},
    {"shortcut.url", nullptr},
    {"package.msi", nullptr},
    {"invoice\xe2\x80\xaegpj.exe", nullptr},
    // a dangerous word that is not the extension is fine
    {"exe.txt", "exe.txt"},
    {"report.exe.csv", "report.exe.csv"},
};

TEST(SafeDownloadName, MakesOnePlainNameOrRefusesRunningTypes) {
  for (const auto& c : name_cases) {
    SCOPED_TRACE(c.suggested);
    auto name = safe_download_name(c.suggested);
    if (c.offered == nullptr) {
      ASSERT_FALSE(name.has_value()) << *name;
      EXPECT_NE(name.error().find("runs when it is opened"), std::string::npos) << name.error();
    } else {
      ASSERT_TRUE(name.has_value()) << name.error();
      EXPECT_EQ(*name, c.offered);
    }
  }
}

TEST(SafeDownloadName, LongNamesAreCutOnACharacterBoundaryKeepingTheExtension) {
  std::string arabic;
  for (int i = 0; i < 150; ++i) arabic += "\xd8\xb9";  // 300 bytes of "ع"
  auto name = safe_download_name(arabic + ".xlsx");
  ASSERT_TRUE(name.has_value());
  EXPECT_LE(name->size(), 200u);
  EXPECT_TRUE(name->ends_with("\xd8\xb9.xlsx")) << *name;

  auto plain = safe_download_name(std::string(500, 'a'));
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(*plain, std::string(200, 'a'));
}

}  // namespace
}  // namespace velquor::platform
