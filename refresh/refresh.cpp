#include "refresh/refresh.h"

#include "history/address_text.h"

#include <algorithm>
#include <limits>
#include <string>

#include "convert/convert.h"
#include "history/history.h"

namespace quill {

void Start(FormView& view, FormVariables& vars, wchar_t decimal_separator) {
  const std::wstring address = view.Combo1Text();
  // Kept without a password, which url.txt (readable by every user of the
  // machine) and the list would show in clear; the loads of the run take the
  // address as typed, password and all.
  const std::wstring kept = WithoutPassword(address);
  bool known = false;
  for (int i = 0, n = view.Combo1ListCount(); i < n && !known; ++i) {
    known = view.Combo1ListEntry(i) == kept;
  }
  if (!known) {
    view.Combo1Append({kept});
    // Written even when the list was empty, so the first address isn't lost.
    AppendHistory(vars.FileSystem, vars.HistoryPath, kept);
  }
  // A negative interval (the check lets negatives through) counts as 0: the
  // page loads once and no tick follows. Read as the check read it, so that
  // "1,5" under a decimal comma is the 1.5 s it passed, not 1 s.
  std::int32_t milliseconds =
      RoundToInt32(LeadingValue(view.Text1Text(), decimal_separator) * 1000.0);
  view.SetTimer1Interval(std::max(milliseconds, 0));
  view.Navigate(address);
  view.EnableTimer1(true);
  view.EnableCmdOK(false);
  view.EnableCmdCancel(true);
}

void Tick(FormView& view, FormVariables& vars) {
  view.Navigate(view.Combo1Text());
  if (vars.RefreshCount < std::numeric_limits<std::int32_t>::max()) ++vars.RefreshCount;
  view.SetLabel3Caption(kCountPrefix + std::to_wstring(vars.RefreshCount));
}

void Stop(FormView& view, FormVariables& vars) {
  view.EnableTimer1(false);
  vars.RefreshCount = 0;
  view.SetLabel3Caption(L"");
  view.EnableCmdCancel(false);
  view.EnableCmdOK(true);
}

bool IsGoodInterval(const std::wstring& text, wchar_t decimal_separator) {
  bool numeric = IsNumeric(text, decimal_separator);
  bool too_long = LeadingValue(text, decimal_separator) > kMaxIntervalSeconds;
  return numeric && !too_long;
}

void CheckInterval(FormView& view, wchar_t decimal_separator) {
  if (!IsGoodInterval(view.Text1Text(), decimal_separator)) {
    view.SetText1Text(L"");  // runs this check again, nested, on the empty text
    view.SetLabel3Caption(kBadIntervalMessage);
    view.EnableCmdOK(false);
  } else {
    view.SetLabel3Caption(L"");
    view.EnableCmdOK(true);
  }
}

}  // namespace quill
