/*
 * Validates a date-time string by advancing one position through it. The order is a fixed-width
 * date, 'T' or 't', the time, an optional fraction, then 'Z' or a ±hh:mm offset that must end the
 * string. Only shape and ranges are checked; no value is returned.
 */
#include "updates/rfc3339.h"

#include <cstddef>

namespace kx::updates {
namespace {

// Reads exactly `n` digits at `pos`; advances `pos`.
bool read_digits(std::string_view s, std::size_t& pos, std::size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  pos += n;
  return true;
}

bool expect(std::string_view s, std::size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: 2024 and 2000 are leap years and 1900 is not, so "1900-02-29" fails.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

bool is_rfc3339_date_time(std::string_view s) {
  std::size_t pos = 0;
  int year, month, day, hour, minute, second;
  if (!read_digits(s, pos, 4, year) || !expect(s, pos, '-') || !read_digits(s, pos, 2, month) ||
      !expect(s, pos, '-') || !read_digits(s, pos, 2, day)) {
    return false;
  }
  // The month is range-checked before the day because days_in_month indexes its table with month -
  // 1.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;

  if (pos >= s.size() || (s[pos] != 'T' && s[pos] != 't')) return false;
  ++pos;

  if (!read_digits(s, pos, 2, hour) || !expect(s, pos, ':') || !read_digits(s, pos, 2, minute) ||
      !expect(s, pos, ':') || !read_digits(s, pos, 2, second)) {
    return false;
  }
  // 60 is a leap second.
  if (hour > 23 || minute > 59 || second > 60) return false;

  // The fraction may have any number of digits but at least one, so "12:00:00.Z" fails.
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    std::size_t start = pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    if (pos == start) return false;
  }

  if (pos >= s.size()) return false;
  // 'Z' must be the last character; anything after it fails.
  if (s[pos] == 'Z' || s[pos] == 'z') return pos + 1 == s.size();
  if (s[pos] != '+' && s[pos] != '-') return false;
  ++pos;
  int off_hour, off_minute;
  if (!read_digits(s, pos, 2, off_hour) || !expect(s, pos, ':') ||
      !read_digits(s, pos, 2, off_minute)) {
    return false;
  }
  return off_hour <= 23 && off_minute <= 59 && pos == s.size();
}

}  // namespace kx::updates
