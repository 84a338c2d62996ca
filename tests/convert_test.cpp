/*
 * Table tests for the number-reading helpers behind the interval box. They check which texts count
 * as numeric under a given decimal separator, what value a text's leading number yields, and how
 * the separator follows the locale. They also check how doubles round to int32. Each table row
 * runs under a trace that names its text, so a failing row stands out among the rest.
 */
#include "convert/convert.h"
#include "history/codepage.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

namespace quill {
namespace {

struct NumericCase {
  const wchar_t* text;
  wchar_t separator;
  bool numeric;
};

TEST(IsNumeric, Table) {
  // Spaces and tabs around the number pass but a trailing line feed doesn't; one sign and one
  // separator are allowed, while exponents, hex, full-width digits and a sign after the digits are
  // not.
  const NumericCase cases[] = {
      {L"10", L'.', true},
      {L"64.99", L'.', true},
      {L" 12 ", L'.', true},
      {L"\t12\t", L'.', true},
      {L"-5", L'.', true},
      {L"+5", L'.', true},
      {L".5", L'.', true},
      {L"5.", L'.', true},
      {L"0", L'.', true},
      {L"", L'.', false},
      {L"  ", L'.', false},
      {L"-", L'.', false},
      {L"+", L'.', false},
      {L".", L'.', false},
      {L"-.", L'.', false},
      {L"1a", L'.', false},
      {L"abc", L'.', false},
      {L"1.2.3", L'.', false},
      {L"1 2", L'.', false},
      {L"- 5", L'.', false},
      {L"--5", L'.', false},
      {L"1e5", L'.', false},
      {L"0x10", L'.', false},
      {L"1,5", L'.', false},
      {L"１２", L'.', false},
      {L"5-", L'.', false},
      {L"12\n", L'.', false},
      // A comma-decimal format: its separator counts, "." doesn't.
      {L"2,5", L',', true},
      {L" 2,5 ", L',', true},
      {L"2.5", L',', false},
      {L",", L',', false},
      {L"2,5,1", L',', false},
  };
  for (const auto& c : cases) {
    // char(c.separator) narrows the wide separator to one byte, which shows it as typed because
    // every separator in the table is ASCII.
    SCOPED_TRACE("\"" + ToUtf8(c.text) + "\" with separator '" + char(c.separator) + "'");
    EXPECT_EQ(IsNumeric(c.text, c.separator), c.numeric);
  }
}

TEST(UserDecimalSeparator, FollowsTheEnvironmentLocale) {
  {
    // The C locale always exists; its separator is ".".
    testing::ScopedLocale c("C");
    EXPECT_EQ(UserDecimalSeparator(), L'.');
  }
  // A comma-decimal locale, when the machine has one generated.
#ifdef _WIN32
  GTEST_SKIP() << "the user's number format can't be set from a test on Windows";
#endif
  // Skips rather than fails, since which locales are generated differs from machine to machine.
  if (!testing::LocaleAvailable("de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 not generated";
  testing::ScopedLocale de("de_DE.UTF-8");
  EXPECT_EQ(UserDecimalSeparator(), L',');
}

struct ValueCase {
  const wchar_t* text;
  double value;
  // Defaults to the full stop, so only the comma-decimal rows at the end name it.
  wchar_t point = L'.';
};

TEST(LeadingValue, Table) {
  // Spaces, tabs and line feeds between digits are skipped, but any other character ends the
  // number: " 2 45 7" gives 2457 and "\t3\n4" gives 34. By contrast, "\r5" gives 0, "1e5" gives 1
  // and "--5" gives 0.
  const ValueCase cases[] = {
      {L"10", 10},
      {L" 2 45 7", 2457},
      {L"24 and 57", 24},
      {L"abc", 0},
      {L"", 0},
      {L"-", 0},
      {L".", 0},
      {L"2.5", 2.5},
      {L"0.0005", 0.0005},
      {L"-5", -5},
      {L"+7", 7},
      {L"1.2.3", 1.2},
      {L"1a", 1},
      {L"\t3\n4", 34},
      {L"- 5", -5},
      {L"2,5", 2},
      {L"65.5", 65.5},
      {L"1e5", 1},
      {L"--5", 0},
      {L".5", 0.5},
      {L"5.", 5},
      {L"\r5", 0},
      {L"-99999999999", -99999999999.0},
      // Under a decimal comma, the comma is the point and the full stop ends.
      {L"1,5", 1.5, L','},
      {L"65,5", 65.5, L','},
      {L"2.5", 2, L','},
      {L"1,2,3", 1.2, L','},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + ToUtf8(c.text) + "\" with point '" + char(c.point) + "'");
    EXPECT_DOUBLE_EQ(LeadingValue(c.text, c.point), c.value);
  }
}

TEST(LeadingValue, TooManyDigitsGiveInfinityOrZeroNotGarbage) {
  // Four hundred nines are too large for a double, so the value becomes infinity with the sign
  // given.
  EXPECT_EQ(LeadingValue(std::wstring(400, L'9')), std::numeric_limits<double>::infinity());
  EXPECT_EQ(LeadingValue(L"-" + std::wstring(400, L'9')), -std::numeric_limits<double>::infinity());
  // A digit four hundred places after the point is too small for a double and comes out as zero.
  EXPECT_EQ(LeadingValue(L"0." + std::wstring(400, L'0') + L"1"), 0.0);
  // Leading zeros don't count towards the size.
  EXPECT_DOUBLE_EQ(LeadingValue(std::wstring(1000, L'0') + L"42"), 42.0);
}

struct RoundCase {
  double value;
  std::int32_t rounded;
};

TEST(RoundToInt32, HalvesGoToEvenAndTheRangeSaturates) {
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Values past the int32 range
  // clamp to its ends, and NaN gives 0.
  const RoundCase cases[] = {
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {3.5, 4},
      {-0.5, 0},
      {-1.5, -2},
      {-2.5, -2},
      {2.4999999, 2},
      {2.5000001, 3},
      {-2.6, -3},
      {0.0, 0},
      {10000.0, 10000},
      {2500.0, 2500},
      {0.5 * 0.001 * 1000, 0},
      {2147483647.0, kMax},
      {2147483647.4, kMax},
      {2147483647.5, kMax},
      {2147483648.0, kMax},
      {-2147483648.0, kMin},
      {-2147483648.5, kMin},
      {-2147483649.0, kMin},
      {1e300, kMax},
      {-1e300, kMin},
      {std::numeric_limits<double>::infinity(), kMax},
      {-std::numeric_limits<double>::infinity(), kMin},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoundToInt32(c.value), c.rounded) << "value " << c.value;
  }
}

}  // namespace
}  // namespace quill
