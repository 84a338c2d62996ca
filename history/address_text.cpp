#include "history/address_text.h"

#include "history/codepage.h"

namespace quill {
namespace {

bool IsBlank(wchar_t c) { return static_cast<unsigned long>(c) <= 0x20; }
bool IsAsciiAlpha(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

// A drive with a path after it.
bool IsDrivePath(std::wstring_view a) { return a.size() >= 3 && IsDrive(a); }

bool IsUnreservedOrSeparator(unsigned char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~' ||
         byte == '/';
}

}  // namespace

bool IsDrive(std::wstring_view a) {
  return a.size() >= 2 && IsAsciiAlpha(a[0]) && a[1] == L':' &&
         (a.size() == 2 || a[2] == L'\\' || a[2] == L'/');
}

std::wstring_view WithoutBlanksAround(std::wstring_view address) {
  while (!address.empty() && IsBlank(address.front())) address.remove_prefix(1);
  while (!address.empty() && IsBlank(address.back())) address.remove_suffix(1);
  return address;
}

bool IsLocalPath(std::wstring_view address) {
  return (address.size() >= 2 && address[0] == L'/' && address[1] != L'/') || IsDrivePath(address);
}

std::wstring FileUrl(std::wstring_view path) {
  std::string url = "file://";
  if (IsDrivePath(path)) {
    std::wstring forward(path);
    for (wchar_t& c : forward) {
      if (c == L'\\') c = L'/';
    }
    url += "/" + std::string(1, static_cast<char>(path[0])) + ":" +
           PercentEscapeUtf8(std::wstring_view(forward).substr(2), IsUnreservedOrSeparator);
  } else {
    url += PercentEscapeUtf8(path, IsUnreservedOrSeparator);
  }
  return std::wstring(url.begin(), url.end());  // ASCII only
}

}  // namespace quill
