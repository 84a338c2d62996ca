// Fuzzes the number helpers and the interval check built on them.
// Invariants: nothing crashes; a text the check accepts has a leading value of
// at most 65; rounding is total, within half a unit, and takes halves to even.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "convert/convert.h"
#include "refresh/refresh.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckRounding(double value) {
  const std::int32_t r = quill::RoundToInt32(value);
  if (std::isnan(value)) return Check(r == 0);
  if (value >= 2147483647.5) return Check(r == INT32_MAX);
  if (value <= -2147483648.5) return Check(r == INT32_MIN);
  const double diff = value - r;
  Check(std::fabs(diff) <= 0.5);
  if (std::fabs(diff) == 0.5) Check(r % 2 == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Bytes as text: each byte, or each pair of bytes, one character.
  std::wstring text;
  for (size_t i = 0; i < size; ++i) text.push_back(static_cast<wchar_t>(data[i]));
  std::wstring wide;
  for (size_t i = 0; i + 1 < size; i += 2) {
    wide.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
  }
  for (const std::wstring* t : {&text, &wide}) {
    for (wchar_t separator : {L'.', L','}) {
      const bool numeric = quill::IsNumeric(*t, separator);
      const double value = quill::LeadingValue(*t);
      if (quill::IsGoodInterval(*t, separator)) {
        Check(numeric);
        Check(value <= quill::kMaxIntervalSeconds);
      }
      CheckRounding(value);
      CheckRounding(value * 1000.0);
    }
  }
  if (size >= sizeof(double)) {
    double raw;
    std::memcpy(&raw, data, sizeof raw);
    CheckRounding(raw);
  }
  return 0;
}
