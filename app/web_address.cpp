#include "app/web_engine.h"

#include <string>

namespace quill {

namespace {

bool IsAsciiAlpha(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// "name:" in front, where name is a URL scheme (a letter, then letters,
// digits, "+", "-" or "."); but "host:8080" is a host and a port, and a lone
// letter is a drive ("C:\...").
bool HasScheme(const std::wstring& address) {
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

// "/dir/page.html": a local file's absolute path (but not "//host/...").
bool IsAbsolutePath(const std::wstring& address) {
  return address.size() >= 2 && address[0] == L'/' && address[1] != L'/';
}

// file:// and the path's UTF-8 bytes, each one percent-encoded but for the
// unreserved ones and "/", so that "#", "?", "%" and spaces are the file's own.
wxString FileUrl(const std::wstring& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char c : wxString(path).ToStdString(wxConvUTF8)) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~' ||
        byte == '/') {
      url.push_back(static_cast<char>(byte));
    } else {
      url += {'%', kHex[byte >> 4], kHex[byte & 15]};
    }
  }
  return wxString::FromUTF8(url);
}

}  // namespace

wxString LoadableAddress(const std::wstring& address) {
  // The browser control the program was designed around opens a typed path.
  if (IsAbsolutePath(address)) return FileUrl(address);
  if (address.empty() || HasScheme(address) || address[0] == L'/' || address[0] == L'\\') {
    return wxString(address);
  }
  if (address.size() >= 2 && address[1] == L':') return wxString(address);  // a drive
  return wxString(L"http://" + address);
}

}  // namespace quill
