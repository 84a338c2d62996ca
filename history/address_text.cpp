#include "history/address_text.h"

#include <algorithm>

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

std::wstring WithoutPassword(std::wstring_view address) {
  const size_t scheme_end = address.find(L"://");
  if (scheme_end == std::wstring_view::npos || scheme_end == 0 || !IsAsciiAlpha(address[0])) {
    return std::wstring(address);
  }
  for (size_t i = 1; i < scheme_end; ++i) {
    const wchar_t c = address[i];
    const bool scheme_char =
        IsAsciiAlpha(c) || (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.';
    if (!scheme_char) return std::wstring(address);
  }
  // The user's part ends at the authority's last "@"; the authority, at the
  // path, the query or the fragment ("\\" as "/", as browsers read it).
  const size_t from = scheme_end + 3;
  const size_t to = std::min(address.find_first_of(L"/?#\\", from), address.size());
  const std::wstring_view authority = address.substr(from, to - from);
  const size_t at = authority.rfind(L'@');
  const size_t colon = authority.find(L':');
  if (at == std::wstring_view::npos || colon == std::wstring_view::npos || colon > at) {
    return std::wstring(address);
  }
  std::wstring kept(address.substr(0, from + colon));
  kept += address.substr(from + at);
  return kept;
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
