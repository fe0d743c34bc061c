/*
 * Turns failed loads of one origin into a substitute page and decides how long that page waits
 * before trying again. Each such failure raises a count that sets the delay, and its address is
 * kept so that the end of that same load is not taken for success. A later finished load of the
 * origin sets the count back to zero. Title and address are escaped before they enter the
 * template, which takes its values raw.
 */
#include "app/offline_recovery.h"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "base/url.h"
#include "bridge/scripts/script_template.h"
#include "embedded/app_pages.h"
#include "shell/main_window.h"

namespace velquor::app {
namespace {

constexpr std::chrono::seconds first_delay{2};
constexpr std::chrono::seconds longest_delay{30};

std::string html_text(std::string_view text) {
  std::string out;
  // One pass over the input, so the ampersands of entities already written to out are not escaped
  // again.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// A JSON string that cannot end the page's script element.
std::string script_string(std::string_view text) {
  std::string json = bridge::json_string_text(text);
  std::string out;
  for (char c : json) {
    if (c == '<') {
      out += "\\u003c";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::chrono::seconds retry_delay(int failures) {
  if (failures <= 1) return first_delay;
  if (failures > 5) return longest_delay;
  // The wait doubles from 2 s: 3 failures give 2 * 4 = 8, and 5 give 2 * 16 = 32, cut to 30. The
  // returns above keep the shift between 1 and 4.
  return std::min(longest_delay, first_delay * (1 << (failures - 1)));
}

std::string offline_page(const platform::LoadFailure& failure, std::string_view title, std::chrono::seconds retry_in) {
  using Kind = platform::LoadFailure::Kind;
  // The address goes back to the page as the URL parser writes it: no quote or angle bracket of
  // the engine's text reaches the script unescaped.
  auto parsed = base::parse_url(failure.url);
  std::string address = parsed ? parsed->href() : "about:blank";
  return bridge::render_template(
      embedded::app_pages::offline_html,
      {{"title", bridge::TemplateValue::raw(html_text(title))},
       {"cause", bridge::TemplateValue::raw(failure.kind == Kind::untrusted_certificate ? "certificate" : "network")},
       {"address", bridge::TemplateValue::raw(script_string(address))},
       {"retry_seconds", bridge::TemplateValue::raw(std::to_string(retry_in.count()))}});
}

OfflineRecovery::OfflineRecovery(std::string_view service_url, std::string title)
    : origin_(shell::window_origin(service_url)), title_(std::move(title)) {}

std::optional<std::string> OfflineRecovery::page_for(const platform::LoadFailure& failure) {
  // A "null" origin names no particular site, and two unrelated ones would compare equal, so a
  // service with such an origin gets no page.
  if (origin_ == "null" || shell::window_origin(failure.url) != origin_) return std::nullopt;
  ++failures_;
  failed_url_ = failure.url;
  const bool untrusted = failure.kind == platform::LoadFailure::Kind::untrusted_certificate;
  const auto retry_in = untrusted ? std::chrono::seconds{0} : retry_delay(failures_);
  if (untrusted) {
    fmt::print(stderr, "service unreachable ({}): {}; its certificate is not trusted\n", failure.detail, failure.url);
  } else {
    fmt::print(stderr, "service unreachable ({}): {}; trying again in {} s\n", failure.detail, failure.url,
               retry_in.count());
  }
  return offline_page(failure, title_, retry_in);
}

void OfflineRecovery::load_finished(std::string_view url) {
  // Only the first end of the failed address is skipped, leaving the count as it is; if the same
  // address finishes again, it counts as a success.
  if (failed_url_ && url == *failed_url_) {
    failed_url_.reset();
    return;
  }
  failed_url_.reset();
  if (shell::window_origin(url) == origin_) failures_ = 0;
}

}  // namespace velquor::app
