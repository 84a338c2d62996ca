#include <string>
#include <string_view>

#include "app/web_engine.h"
#include "history/address_text.h"

namespace quill {

namespace {

bool IsAsciiAlpha(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// "name:" in front, where name is a URL scheme (a letter, then letters,
// digits, "+", "-" or "."); but "host:8080" is a host and a port, and a lone
// letter is a drive ("C:\...").
bool HasScheme(std::wstring_view address) {
  const size_t colon = address.find(L':');
  if (colon == std::wstring::npos || colon < 2 || !IsAsciiAlpha(address[0])) return false;
  for (size_t i = 1; i < colon; ++i) {
    const wchar_t c = address[i];
    if (!IsAsciiAlpha(c) && !IsAsciiDigit(c) && c != L'+' && c != L'-' && c != L'.') return false;
  }
  size_t end = colon + 1;
  while (end < address.size() && IsAsciiDigit(address[end])) ++end;
  const bool port = end > colon + 1 && (end == address.size() || address[end] == L'/' ||
                                        address[end] == L'?' || address[end] == L'#');
  return !port;
}

}  // namespace

wxString LoadableAddress(const std::wstring& typed) {
  const std::wstring address(WithoutBlanksAround(typed));
  // The browser control the program was designed around opens a typed path;
  // a drive's path goes to it as typed.
  if (IsLocalPath(address) && address[0] == L'/') return wxString(FileUrl(address));
  if (address.empty() || HasScheme(address) || address[0] == L'/' || address[0] == L'\\' ||
      IsDrive(address)) {
    return wxString(address);
  }
  return wxString(L"http://" + address);
}

}  // namespace quill
