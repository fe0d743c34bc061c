/*
 * Reads and writes RFC 3339 date-times. The parser walks the text from left to right, with fixed
 * offsets up to the seconds and a moving position for the fraction and UTC offset, and stops at
 * the first fault. The fields keep the local time and its offset as written; nothing is converted
 * to UTC.
 */
#include "base/rfc3339.h"

#include <fmt/format.h>

namespace velquor::base {
namespace {

// Reads exactly `count` digits at `pos`; -1 when they are not all there.
int read_digits(std::string_view text, std::size_t pos, std::size_t count) {
  // Too short a text gives -1, as a non-digit does, so callers need no length check of their own.
  if (pos + count > text.size()) return -1;
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Month must be 1 to 12, as it indexes the table; the parser checks it before asking for the
  // day's limit.
  return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

Result<DateTime, std::string> fail(const char* why) { return make_unexpected(std::string(why)); }

bool expect(std::string_view text, std::size_t pos, char c) {
  return pos < text.size() && text[pos] == c;
}

}  // namespace

Result<DateTime, std::string> parse_rfc3339(std::string_view text) {
  DateTime t;
  t.year = read_digits(text, 0, 4);
  // A wrong separator is reported as a fault of the field before it: "2024/02-10" is an invalid
  // year.
  if (t.year < 0 || !expect(text, 4, '-')) return fail("invalid year");
  t.month = read_digits(text, 5, 2);
  if (t.month < 1 || t.month > 12 || !expect(text, 7, '-')) return fail("invalid month");
  t.day = read_digits(text, 8, 2);
  // Needs year and month first: 2024-02-29 passes, 2023-02-29 does not.
  if (t.day < 1 || t.day > days_in_month(t.year, t.month)) return fail("invalid day");
  if (text.size() == 10) return fail("missing time after the date");
  if (!expect(text, 10, 'T') && !expect(text, 10, 't') && !expect(text, 10, ' ')) {
    return fail("expected \"T\" between date and time");
  }
  t.hour = read_digits(text, 11, 2);
  if (t.hour < 0 || t.hour > 23 || !expect(text, 13, ':')) return fail("invalid hour");
  t.minute = read_digits(text, 14, 2);
  if (t.minute < 0 || t.minute > 59 || !expect(text, 16, ':')) return fail("invalid minute");
  t.second = read_digits(text, 17, 2);
  // 60 is a leap second, which the format allows at the end of any minute.
  if (t.second < 0 || t.second > 60) return fail("invalid second");
  std::size_t pos = 19;
  if (expect(text, pos, '.')) {
    ++pos;
    std::size_t digits = 0;
    // Worth of the first fraction digit in nanoseconds, a tenth of that for each next one: ".25"
    // adds 200,000,000 and 50,000,000. The tenth digit is refused before scale, by then zero, is
    // used.
    std::uint32_t scale = 100'000'000;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      if (++digits > 9) return fail("fraction of a second longer than 9 digits");
      t.nanosecond += static_cast<std::uint32_t>(text[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    if (digits == 0) return fail("missing digits after the decimal point");
  }
  if (expect(text, pos, 'Z') || expect(text, pos, 'z')) {
    ++pos;
  } else if (expect(text, pos, '+') || expect(text, pos, '-')) {
    const int sign = text[pos] == '-' ? -1 : 1;
    const int hours = read_digits(text, pos + 1, 2);
    const int minutes = read_digits(text, pos + 4, 2);
    if (hours < 0 || hours > 23 || !expect(text, pos + 3, ':') || minutes < 0 || minutes > 59) {
      return fail("invalid UTC offset");
    }
    // The sign applies to the whole sum, so "-05:30" is -330 and "-00:30" keeps its minus.
    t.offset_minutes = sign * (hours * 60 + minutes);
    pos += 6;
  } else {
    return fail("missing UTC offset");
  }
  if (pos != text.size()) return fail("unexpected text after the date-time");
  return t;
}

// Checks no ranges. Output is normalized: a "t" or blank separator comes back as "T", and a
// "+00:00" or "-00:00" offset as "Z".
std::string format_rfc3339(const DateTime& time) {
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", time.year, time.month,
                                time.day, time.hour, time.minute, time.second);
  if (time.nanosecond != 0) {
    std::string fraction = fmt::format("{:09}", time.nanosecond);
    // Drops trailing zeros: 250000000 is written as ".25". The non-zero test above guarantees that
    // a digit remains after the point.
    fraction.erase(fraction.find_last_not_of('0') + 1);
    out += '.';
    out += fraction;
  }
  if (time.offset_minutes == 0) {
    out += 'Z';
  } else {
    // Splits the absolute value, as division would carry the minus into both parts: -330 gives 5
    // and 30, written "-05:30".
    const int magnitude = time.offset_minutes < 0 ? -time.offset_minutes : time.offset_minutes;
    out += fmt::format("{}{:02}:{:02}", time.offset_minutes < 0 ? '-' : '+', magnitude / 60,
                       magnitude % 60);
  }
  return out;
}

}  // namespace velquor::base
