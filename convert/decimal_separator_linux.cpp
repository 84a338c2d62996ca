#include <langinfo.h>
#include <locale.h>

#include "convert/convert.h"

namespace quill {

wchar_t UserDecimalSeparator() noexcept {
  // The process may have set LC_NUMERIC to "C"; the user's format is what the
  // environment names.
  locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return L'.';
  const char* radix = nl_langinfo_l(RADIXCHAR, user);
  wchar_t result = L'.';
  if (radix != nullptr && radix[0] != '\0' && radix[1] == '\0' &&
      static_cast<unsigned char>(radix[0]) < 0x80) {
    result = static_cast<wchar_t>(radix[0]);
  }
  freelocale(user);
  return result;
}

}  // namespace quill
