/*
 * Reads the user's decimal separator from Windows, taking only a one-character answer, else '.'.
 */
#include <windows.h>

#include "convert/convert.h"

namespace quill {

wchar_t UserDecimalSeparator() noexcept {
  wchar_t buffer[8] = {};
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, buffer, 8) > 1 &&
      buffer[1] == L'\0') {
    return buffer[0];
  }
  return L'.';
}

}  // namespace quill
