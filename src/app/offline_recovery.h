#pragma once
// What the window shows while its service cannot be reached: a page of the shell's own, Arabic
// first and English under it, that loads the service's address again by itself, waiting longer
// after each failure in a row, and at once on its button. A certificate the system does not trust
// is said to be one and never retried by itself: waiting does not make it trusted.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace velquor::app {

// The wait before the automatic attempt after the n-th failure in a row (n >= 1): 2, 4, 8, 16,
// 30 seconds, then 30 seconds each time.
std::chrono::seconds retry_delay(int failures);

// The page for failure, under the window's title; retry_in 0 shows no countdown and never
// retries by itself.
std::string offline_page(const platform::LoadFailure& failure, std::string_view title, std::chrono::seconds retry_in);

// Loop thread only: one per web view, fed by its load-failed and page-load hooks.
class OfflineRecovery {
 public:
  // service_url: the web view's start address; only failures of its origin are the service's.
  OfflineRecovery(std::string_view service_url, std::string title);

  // The page to show for a failed load of the service, or none for an address of any other site.
  std::optional<std::string> page_for(const platform::LoadFailure& failure);
  // A load has finished: a page of the service starts the count of failures afresh.
  void load_finished(std::string_view url);

 private:
  std::string origin_;
  std::string title_;
  int failures_ = 0;
  // The address that just failed: the engine reports that load's end too, which is no success.
  std::optional<std::string> failed_url_;
};

}  // namespace velquor::app
