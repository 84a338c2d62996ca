/*
 * Checks, reads and rounds the numbers the user types. IsNumeric scans the trimmed text once.
 * LeadingValue copies the leading number into ASCII, with '.' as its point, and lets from_chars
 * read it. RoundToInt32 rounds half to even from the floor and the fraction, saturating at the
 * int32 ends.
 */
#include "convert/convert.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace quill {
namespace {

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

bool IsNumeric(std::wstring_view text, wchar_t decimal_separator) noexcept {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  size_t i = begin;
  if (i < end && (text[i] == L'+' || text[i] == L'-')) ++i;
  bool digit_seen = false;
  bool separator_seen = false;
  // A second separator, like a sign anywhere but the start, falls to the else and rejects the
  // text: "1.2.3" and "1-" fail, and "-." fails on digit_seen.
  for (; i < end; ++i) {
    if (IsDigit(text[i])) {
      digit_seen = true;
    } else if (text[i] == decimal_separator && !separator_seen) {
      separator_seen = true;
    } else {
      return false;
    }
  }
  return digit_seen;
}

double LeadingValue(std::wstring_view text, wchar_t decimal_point) noexcept {
  std::string number;  // ASCII only, so from_chars can read it
  bool sign_allowed = true;
  bool point_seen = false;
  bool digit_seen = false;
  // Skipped whitespace leaves sign_allowed set, while any kept character clears it. So " - 1 2,5x"
  // with ',' as the point builds "-12.5", and a later sign ends the number, as in "1-2" giving 1.
  for (wchar_t c : text) {
    if (c == L' ' || c == L'\t' || c == L'\n') continue;
    if (sign_allowed && (c == L'+' || c == L'-')) {
      if (c == L'-') number.push_back('-');
    } else if (IsDigit(c)) {
      number.push_back(static_cast<char>(c));
      digit_seen = true;
    } else if (c == decimal_point && !point_seen) {
      number.push_back('.');
      point_seen = true;
    } else {
      break;
    }
    sign_allowed = false;
  }
  if (!digit_seen) return 0.0;
  double value = 0.0;
  const char* first = number.data();
  const char* last = first + number.size();
  auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec == std::errc::result_out_of_range) {
    // Either too large or too small for a double; a tiny value is read as 0.
    bool negative = number[0] == '-';
    size_t digits_from = negative ? 1 : 0;
    // Only zeros before the point, as in a value far below the double range, mean underflow;
    // anything else has overflowed.
    size_t leading = number.find_first_not_of("0", digits_from);
    bool tiny = leading == std::string::npos || number[leading] == '.';
    if (tiny) return negative ? -0.0 : 0.0;
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  (void)ptr;
  return value;
}

std::int32_t RoundToInt32(double value) noexcept {
  if (std::isnan(value)) return 0;
  // Done by hand so the result doesn't depend on the floating-point rounding mode.
  double floor = std::floor(value);
  double fraction = value - floor;  // exact for every finite double
  double rounded = floor;
  // 2.5 stays 2 and 3.5 becomes 4; for -2.5 the floor is -3, which is odd, so the result is -2.
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0)) rounded = floor + 1.0;
  if (rounded >= 2147483648.0) return std::numeric_limits<std::int32_t>::max();
  if (rounded < -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(rounded);
}

}  // namespace quill
