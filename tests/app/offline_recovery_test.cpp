// The page shown while the service cannot be reached, and when it tries again.
#include <gtest/gtest.h>

#include "app/offline_recovery.h"

namespace velquor::app {
namespace {

using namespace std::chrono_literals;
using Kind = platform::LoadFailure::Kind;

constexpr const char* dashboard = "https://service.example:8443/dashboard";
constexpr const char* title = "فلكور - إدارة المبيعات والمخزون";

TEST(OfflineRecovery, WaitsLongerAfterEachFailureInARowUpToHalfAMinute) {
  EXPECT_EQ(retry_delay(1), 2s);
  EXPECT_EQ(retry_delay(2), 4s);
  EXPECT_EQ(retry_delay(3), 8s);
  EXPECT_EQ(retry_delay(4), 16s);
  EXPECT_EQ(retry_delay(5), 30s);
  EXPECT_EQ(retry_delay(6), 30s);
  EXPECT_EQ(retry_delay(1000), 30s);
}

TEST(OfflineRecovery, ThePageKeepsTheTitleArabicFirstAndLoadsTheFailedAddressAgain) {
  auto page = offline_page({Kind::network, dashboard, "Connection refused"}, title, 4s);
  EXPECT_NE(page.find(std::string("<title>") + title + "</title>"), std::string::npos);
  EXPECT_NE(page.find("<html lang=\"ar\" dir=\"rtl\">"), std::string::npos);
  EXPECT_LT(page.find("تعذّر الوصول إلى خدمة فلكور"), page.find("The Velquor service cannot be reached"));
  EXPECT_NE(page.find("const address = \"https://service.example:8443/dashboard\""), std::string::npos);
  EXPECT_NE(page.find("let seconds = 4\n"), std::string::npos);
  EXPECT_NE(page.find("data-cause=\"network\""), std::string::npos);
  EXPECT_EQ(page.find("__RAW_"), std::string::npos);
  EXPECT_EQ(page.find("__TEMPLATE_"), std::string::npos);
}

TEST(OfflineRecovery, NoTextOfTheEngineOrTitleEscapesItsPlace) {
  auto page = offline_page({Kind::network, "https://service.example/</script><script>alert(1)</script>\"", ""},
                           "<b>&\"", 2s);
  EXPECT_EQ(page.find("<script>alert(1)"), std::string::npos);
  EXPECT_NE(page.find("<title>&lt;b&gt;&amp;&quot;</title>"), std::string::npos);
}

TEST(OfflineRecovery, AnUntrustedCertificateIsSaidSoAndNeverRetriedByItself) {
  OfflineRecovery recovery(dashboard, title);
  auto page = recovery.page_for({Kind::untrusted_certificate, dashboard, "Unacceptable TLS certificate"});
  ASSERT_TRUE(page.has_value());
  EXPECT_NE(page->find("data-cause=\"certificate\""), std::string::npos);
  EXPECT_NE(page->find("let seconds = 0\n"), std::string::npos);
}

TEST(OfflineRecovery, CountsFailuresInARowUntilAPageOfTheServiceLoads) {
  OfflineRecovery recovery(dashboard, title);
  const platform::LoadFailure failure{Kind::network, dashboard, "Connection refused"};
  for (const char* wait : {"let seconds = 2\n", "let seconds = 4\n", "let seconds = 8\n"}) {
    auto page = recovery.page_for(failure);
    ASSERT_TRUE(page.has_value());
    EXPECT_NE(page->find(wait), std::string::npos) << wait;
    // The engine ends the failed load, then the shell's page loads: neither is the service.
    recovery.load_finished(dashboard);
    recovery.load_finished("about:blank");
  }
  recovery.load_finished("https://service.example:8443/dashboard");
  EXPECT_NE(recovery.page_for(failure)->find("let seconds = 2\n"), std::string::npos);
}

TEST(OfflineRecovery, OtherSitesKeepTheEnginesOwnErrorPage) {
  OfflineRecovery recovery(dashboard, title);
  EXPECT_FALSE(recovery.page_for({Kind::network, "https://other.example/", "x"}).has_value());
  EXPECT_FALSE(recovery.page_for({Kind::network, "https://service.example/dashboard", "other port"}).has_value());
  EXPECT_FALSE(recovery.page_for({Kind::network, "about:blank", "x"}).has_value());
  EXPECT_TRUE(recovery.page_for({Kind::network, "https://service.example:8443/dashboard/reports?y=2", "x"}).has_value());
}

}  // namespace
}  // namespace velquor::app
