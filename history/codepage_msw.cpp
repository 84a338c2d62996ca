// The system's narrow code page on Windows: the ANSI code page, through the
// system's own conversions; and the system's texts for errors and paths.
#include "history/codepage.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <windows.h>

#include "history/codepage_units.h"
#include "history/error.h"

namespace quill {

namespace {

// Private-use characters, which a lone byte only gives where the code page
// leaves it undefined (0xFF in code page 936 is U+F8F5).
bool IsPrivateUse(wchar_t c) { return c >= 0xE000 && c <= 0xF8FF; }

// The bytes as exactly one character, when the code page reads them so.
bool DecodeOne(UINT code_page, const char* bytes, int size, wchar_t& c) {
  wchar_t out[2];
  if (MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes, size, out, 2) != 1) return false;
  c = out[0];
  return true;
}

// Appends the text in the code page and says true only when it goes there and
// back unchanged: no best-fit look-alike ("Ā" as "ā"), no default character.
bool EncodeExactly(UINT code_page, std::wstring_view text, std::string& bytes) {
  const int size = static_cast<int>(text.size());
  BOOL defaulted = FALSE;
  int n = WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, text.data(), size, nullptr, 0,
                              nullptr, &defaulted);
  if (n <= 0) return false;
  std::string out(static_cast<size_t>(n), '\0');
  n = WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, text.data(), size, out.data(), n,
                          nullptr, &defaulted);
  if (n <= 0 || defaulted) return false;
  const int m = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, out.data(), n, nullptr, 0);
  if (m != size) return false;
  std::wstring back(static_cast<size_t>(m), L'\0');
  MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, out.data(), n, back.data(), m);
  if (back != text) return false;
  bytes += out;
  return true;
}

}  // namespace

struct NarrowCodec::Impl {
  UINT code_page = GetACP();
};

NarrowCodec::NarrowCodec() : impl_(std::make_unique<Impl>()) {}
NarrowCodec::~NarrowCodec() = default;

namespace {

// The system's error behind an errno value of the C runtime. Not read from
// GetLastError: a failure of the runtime's own (too many open files) leaves
// there whatever an earlier call failed with.
DWORD SystemErrorOf(int error) {
  static const struct {
    int error;
    DWORD code;
  } kErrors[] = {{EACCES, ERROR_ACCESS_DENIED},
                 {ENOENT, ERROR_FILE_NOT_FOUND},
                 {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
                 {ENOSPC, ERROR_DISK_FULL},
                 {EIO, ERROR_IO_DEVICE},
                 {EEXIST, ERROR_FILE_EXISTS},
                 {EBADF, ERROR_INVALID_HANDLE},
                 {EINVAL, ERROR_INVALID_PARAMETER},
                 {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
                 {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
                 {EPIPE, ERROR_BROKEN_PIPE},
                 {EROFS, ERROR_WRITE_PROTECT}};
  for (const auto& known : kErrors) {
    if (known.error == error) return known.code;
  }
  return 0;
}

}  // namespace

std::wstring SystemErrorText(int error) {
  // The C runtime's own text is English only; the system's, in the user's
  // language.
  const DWORD code = SystemErrorOf(error);
  wchar_t* text = nullptr;
  const DWORD n =
      code == 0 ? 0
                : FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring reason(text != nullptr ? text : L"", n);
  LocalFree(text);
  // Without its closing full stop and line end: the message goes on after it.
  while (!reason.empty() &&
         (reason.back() == L'\r' || reason.back() == L'\n' || reason.back() == L'.' ||
          reason.back() == L'\u3002' || reason.back() == L' ')) {
    reason.pop_back();
  }
  if (!reason.empty()) return reason;
  NarrowCodec codec;
  return codec.Decode(std::strerror(error));
}

std::wstring NarrowCodec::Decode(std::string_view bytes, BadBytes bad) {
  const UINT code_page = impl_->code_page;
  if (code_page == CP_UTF8) return FromUtf8(bytes, bad);
  std::wstring text;
  if (bytes.empty()) return text;
  const int size = static_cast<int>(bytes.size());
  // All at once when every byte is good, as in nearly every line.
  const int n =
      MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (n > 0) {
    text.resize(static_cast<size_t>(n));
    MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), size, text.data(), n);
    bool plain = true;
    for (const wchar_t c : text) plain = plain && c != L'\0' && !IsPrivateUse(c);
    if (plain) return text;
    text.clear();
  }
  // Else a character at a time: a bad byte is one U+FFFD, and the byte after
  // it is read afresh (so "81 20" keeps its space).
  size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    wchar_t c = 0;
    if (byte != 0 && byte < 0x80) {
      text.push_back(static_cast<wchar_t>(byte));
      ++i;
    } else if (i + 1 < bytes.size() && IsDBCSLeadByteEx(code_page, byte) &&
               DecodeOne(code_page, bytes.data() + i, 2, c)) {
      text.push_back(c);  // a user-defined character may be private-use
      i += 2;
    } else if (byte != 0 && !IsDBCSLeadByteEx(code_page, byte) &&
               DecodeOne(code_page, bytes.data() + i, 1, c) && !IsPrivateUse(c)) {
      text.push_back(c);
      ++i;
    } else {
      AppendBadByte(text, byte, bad);
      ++i;
    }
  }
  return text;
}

bool NarrowCodec::EncodeInto(std::wstring_view text, std::string& bytes) {
  const UINT code_page = impl_->code_page;
  if (code_page == CP_UTF8) {
    bytes += ToUtf8(text);
    return true;
  }
  if (text.empty() || EncodeExactly(code_page, text, bytes)) return true;
  bool held = true;
  for (size_t i = 0; i < text.size();) {
    const std::wstring_view one = text.substr(i, CharLength(text, i));
    if (!EncodeExactly(code_page, one, bytes)) {
      bytes += PercentEscapeUtf8(one, nullptr);
      held = false;
    }
    i += one.size();
  }
  return held;
}

std::wstring DisplayPath(const std::filesystem::path& path) { return path.wstring(); }

}  // namespace quill
