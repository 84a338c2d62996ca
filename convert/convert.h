// Number helpers for the texts the user types. All are noexcept and total:
// every input gives a defined result.
#pragma once

#include <cstdint>
#include <string_view>

namespace quill {

// True when the whole text, apart from blanks (space, tab) at either end, is one
// number: an optional sign, then digits with at most one `decimal_separator`,
// with at least one digit. No exponents, grouping or other forms.
bool IsNumeric(std::wstring_view text, wchar_t decimal_separator) noexcept;

// The decimal separator of the user's own number format (from the environment's
// locale, not the process's current one); '.' when it can't be told.
wchar_t UserDecimalSeparator() noexcept;

// The number at the start of the text. Blanks, tabs and line feeds are dropped
// wherever they stand; then an optional sign, digits and at most one
// `decimal_point` are read up to the first character that can't continue the
// number. No number gives 0. Too many digits for a double give +/- infinity.
double LeadingValue(std::wstring_view text, wchar_t decimal_point = L'.') noexcept;

// Nearest 32-bit integer, an exact half going to the even neighbour. Values
// outside the range saturate at its ends; NaN gives 0.
std::int32_t RoundToInt32(double value) noexcept;

}  // namespace quill
