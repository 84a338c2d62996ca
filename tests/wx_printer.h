// How GoogleTest shows a wxString in a failure: as text, quoted, with line
// ends, controls and the spaces that look alike (no-break, thin, ideographic
// ...) escaped, rather than as a list of code points.
#pragma once

#include <cstdio>
#include <ostream>

#include <wx/string.h>

inline void PrintTo(const wxString& text, std::ostream* out) {
  *out << '"';
  for (const wxUniChar c : text) {
    const wxUint32 code = c.GetValue();
    const bool unseen = code < 0x20 || code == 0x7f || code == 0xa0 || code == 0x1680 ||
                        (code >= 0x2000 && code <= 0x200b) || code == 0x2028 || code == 0x2029 ||
                        code == 0x202f || code == 0x205f || code == 0x3000 || code == 0xfeff;
    if (code == '"' || code == '\\') {
      *out << '\\' << static_cast<char>(code);
    } else if (unseen) {
      char escaped[12];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(code));
      *out << escaped;
    } else {
      *out << wxString(c).utf8_string();
    }
  }
  *out << '"';
}
