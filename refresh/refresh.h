// The handlers of the periodic refresh and of the interval box.
#pragma once

#include "refresh/form_view.h"

namespace quill {

inline constexpr wchar_t kBadIntervalMessage[] = L"输入有误，请重新输入。";
inline constexpr wchar_t kCountPrefix[] = L"刷新次数:";
// The largest interval, in seconds, that the interval box accepts.
inline constexpr double kMaxIntervalSeconds = 65.0;

// Click of Cmd_OK: records a new address (list and url.txt), sets the interval
// from Text1, read with the decimal separator the interval check accepts,
// loads the address and arms the timer. FileError from url.txt propagates
// after the address is already in the list.
void Start(FormView& view, FormVariables& vars, wchar_t decimal_separator);
// Timer of Timer1: loads Combo1's text again and counts.
void Tick(FormView& view, FormVariables& vars);
// Click of Cmd_Cancel: back to idle with the count cleared.
void Stop(FormView& view, FormVariables& vars);

// True when Text1 may hold this text: a number of at most 65.
bool IsGoodInterval(const std::wstring& text, wchar_t decimal_separator);
// Change of Text1: a bad text is wiped and blocks Cmd_OK.
void CheckInterval(FormView& view, wchar_t decimal_separator);

}  // namespace quill
