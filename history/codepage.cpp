#include "history/codepage.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#endif

namespace quill {

namespace {
constexpr wchar_t kReplacement = 0xFFFD;
}

#ifdef _WIN32

struct NarrowCodec::Impl {};

NarrowCodec::NarrowCodec() = default;
NarrowCodec::~NarrowCodec() = default;

bool NarrowCodec::IsUtf8() const { return GetACP() == CP_UTF8; }

std::wstring SystemErrorText(int error) {
  // The C runtime's own text is English only; the Win32 error behind its
  // errno, which the failed call leaves in GetLastError, has the system's
  // text in the user's language.
  const DWORD code = GetLastError();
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

std::wstring NarrowCodec::Decode(std::string_view bytes) {
  if (bytes.empty()) return {};
  // Without MB_ERR_INVALID_CHARS invalid bytes come out as U+FFFD.
  int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring text(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
  for (wchar_t& c : text) {
    if (c == L'\0') c = kReplacement;
  }
  return text;
}

std::string NarrowCodec::Encode(std::wstring_view text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string bytes(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n,
                      nullptr, nullptr);
  return bytes;
}

#else

struct NarrowCodec::Impl {
  iconv_t to_wide = reinterpret_cast<iconv_t>(-1);
  iconv_t to_narrow = reinterpret_cast<iconv_t>(-1);
  bool utf8 = false;
};

NarrowCodec::NarrowCodec() : impl_(std::make_unique<Impl>()) {
  std::string codeset = "ASCII";
  locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (user != static_cast<locale_t>(0)) {
    const char* name = nl_langinfo_l(CODESET, user);
    if (name != nullptr && name[0] != '\0') codeset = name;
    freelocale(user);
  }
  impl_->utf8 = codeset == "UTF-8";
  impl_->to_wide = iconv_open("WCHAR_T", codeset.c_str());
  impl_->to_narrow = iconv_open(codeset.c_str(), "WCHAR_T");
  // An unknown code set falls back to ASCII, which every iconv knows.
  if (impl_->to_wide == reinterpret_cast<iconv_t>(-1))
    impl_->to_wide = iconv_open("WCHAR_T", "ASCII");
  if (impl_->to_narrow == reinterpret_cast<iconv_t>(-1)) {
    impl_->to_narrow = iconv_open("ASCII", "WCHAR_T");
  }
}

bool NarrowCodec::IsUtf8() const { return impl_->utf8; }

std::wstring SystemErrorText(int error) {
  // From the user's locale, not the program's: the toolkit may leave the
  // program's own messages locale at "C", and then the text is English.
  NarrowCodec codec;
  locale_t user = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return codec.Decode(std::strerror(error));
  std::wstring text = codec.Decode(strerror_l(error, user));
  freelocale(user);
  return text;
}

NarrowCodec::~NarrowCodec() {
  if (impl_->to_wide != reinterpret_cast<iconv_t>(-1)) iconv_close(impl_->to_wide);
  if (impl_->to_narrow != reinterpret_cast<iconv_t>(-1)) iconv_close(impl_->to_narrow);
}

std::wstring NarrowCodec::Decode(std::string_view bytes) {
  std::wstring text;
  if (bytes.empty()) return text;
  if (impl_->to_wide == reinterpret_cast<iconv_t>(-1)) {
    for (unsigned char b : bytes) text.push_back(b != 0 && b < 0x80 ? b : kReplacement);
    return text;
  }
  // One byte never gives more than one character.
  std::vector<wchar_t> out(bytes.size() + 1);
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  iconv(impl_->to_wide, nullptr, nullptr, nullptr, nullptr);
  while (in_left > 0) {
    char* out_ptr = reinterpret_cast<char*>(out.data());
    size_t out_left = out.size() * sizeof(wchar_t);
    size_t r = iconv(impl_->to_wide, &in, &in_left, &out_ptr, &out_left);
    text.append(out.data(), (out.size() * sizeof(wchar_t) - out_left) / sizeof(wchar_t));
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ (invalid) or EINVAL (cut off at the end): replace one byte, go on.
    text.push_back(kReplacement);
    ++in;
    --in_left;
    iconv(impl_->to_wide, nullptr, nullptr, nullptr, nullptr);
  }
  for (wchar_t& c : text) {
    if (c == L'\0') c = kReplacement;
  }
  return text;
}

std::string NarrowCodec::Encode(std::wstring_view text) {
  std::string bytes;
  if (text.empty()) return bytes;
  if (impl_->to_narrow == reinterpret_cast<iconv_t>(-1)) {
    for (wchar_t c : text) bytes.push_back(c > 0 && c < 0x80 ? static_cast<char>(c) : '?');
    return bytes;
  }
  std::vector<char> out(text.size() * 8 + 16);
  char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(text.data()));
  size_t in_left = text.size() * sizeof(wchar_t);
  iconv(impl_->to_narrow, nullptr, nullptr, nullptr, nullptr);
  while (in_left > 0) {
    char* out_ptr = out.data();
    size_t out_left = out.size();
    size_t r = iconv(impl_->to_narrow, &in, &in_left, &out_ptr, &out_left);
    bytes.append(out.data(), out.size() - out_left);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    bytes.push_back('?');
    in += sizeof(wchar_t);
    in_left -= sizeof(wchar_t);
    iconv(impl_->to_narrow, nullptr, nullptr, nullptr, nullptr);
  }
  // A stateful code page may need its closing shift sequence.
  char* out_ptr = out.data();
  size_t out_left = out.size();
  iconv(impl_->to_narrow, nullptr, nullptr, &out_ptr, &out_left);
  bytes.append(out.data(), out.size() - out_left);
  return bytes;
}

#endif

std::string ToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = static_cast<std::uint32_t>(text[i]);
    if (sizeof(wchar_t) == 2 && c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
      std::uint32_t low = static_cast<std::uint32_t>(text[i + 1]);
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) c = kReplacement;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace quill
