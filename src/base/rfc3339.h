#pragma once
// RFC 3339 date-times with their UTC offset.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velquor::base {

struct DateTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
  std::uint32_t nanosecond = 0;
  int offset_minutes = 0;  // east of UTC

  bool operator==(const DateTime&) const = default;
};

// Accepts "T", "t" or " " between date and time and "Z"/"z" or "+hh:mm"/"-hh:mm"; rejects a
// date without time. The error is a short English description.
Result<DateTime, std::string> parse_rfc3339(std::string_view text);
// "YYYY-MM-DDTHH:MM:SS[.fraction without trailing zeros](Z|+hh:mm|-hh:mm)".
std::string format_rfc3339(const DateTime& time);

}  // namespace velquor::base
