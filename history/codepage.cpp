#include "history/codepage.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <type_traits>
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

constexpr char32_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c < 0xE000; }

// Adds one character, as a surrogate pair where wchar_t has 16 bits; a NUL,
// a surrogate or a value past Unicode's end becomes U+FFFD.
void AppendCodePoint(std::wstring& text, char32_t c) {
  if (c == 0 || IsSurrogate(c) || c > 0x10FFFF) c = kReplacement;
  if (sizeof(wchar_t) == 2 && c >= 0x10000) {
    c -= 0x10000;
    text.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
    text.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
  } else {
    text.push_back(static_cast<wchar_t>(c));
  }
}

// A byte that makes no character, or a NUL: U+FFFD, or shown as "\xNN".
void AppendBadByte(std::wstring& text, unsigned char byte, BadBytes bad) {
  if (bad == BadBytes::kReplace) {
    text.push_back(static_cast<wchar_t>(kReplacement));
    return;
  }
  static const wchar_t kHex[] = L"0123456789ABCDEF";
  text += {L'\\', L'x', kHex[byte >> 4], kHex[byte & 15]};
}

// How many wchar_t the character at text[i] takes: two for a surrogate pair
// where wchar_t has 16 bits, else one.
size_t CharLength(std::wstring_view text, size_t i) {
  if (sizeof(wchar_t) != 2 || i + 1 >= text.size()) return 1;
  const auto high = static_cast<char32_t>(text[i]), low = static_cast<char32_t>(text[i + 1]);
  return high >= 0xD800 && high < 0xDC00 && low >= 0xDC00 && low < 0xE000 ? 2 : 1;
}

// The character at text[i], moving i past it; an unpaired surrogate gives U+FFFD.
char32_t NextCodePoint(std::wstring_view text, size_t& i) {
  const size_t length = CharLength(text, i);
  char32_t c = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(text[i]));
  if (length == 2) {
    c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
  }
  i += length;
  return IsSurrogate(c) || c > 0x10FFFF ? kReplacement : c;
}

}  // namespace

std::string ToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char32_t c = NextCodePoint(text, i);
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

std::wstring FromUtf8(std::string_view bytes, BadBytes bad) {
  std::wstring text;
  text.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    size_t length = 0;
    char32_t c = 0, least = 0;
    if (lead < 0x80) {
      length = 1, c = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, c = lead & 0x07, least = 0x10000;
    }
    size_t k = 1;
    for (; k < length && i + k < bytes.size(); ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) break;
      c = (c << 6) | (next & 0x3F);
    }
    if (length == 0 || k < length || c < least || IsSurrogate(c) || c > 0x10FFFF || c == 0) {
      AppendBadByte(text, lead, bad);  // this byte only; the next one is read afresh
      ++i;
      continue;
    }
    AppendCodePoint(text, c);
    i += length;
  }
  return text;
}

std::string ToUtf16(std::wstring_view text, bool big_endian) {
  std::string out;
  out.reserve(text.size() * 2);
  const auto unit = [&](char32_t u) {
    const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    out.push_back(big_endian ? high : low);
    out.push_back(big_endian ? low : high);
  };
  for (size_t i = 0; i < text.size();) {
    const char32_t c = NextCodePoint(text, i);
    if (c >= 0x10000) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  }
  return out;
}

std::wstring FromUtf16(std::string_view bytes, bool big_endian) {
  const auto unit = [&](size_t i) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char32_t>(big_endian ? (first << 8 | second) : (second << 8 | first));
  };
  std::wstring text;
  text.reserve(bytes.size() / 2);
  size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    char32_t c = unit(i);
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    AppendCodePoint(text, c);  // an unpaired surrogate becomes U+FFFD there
  }
  if (i < bytes.size()) AppendCodePoint(text, kReplacement);  // an odd byte at the end
  return text;
}

std::string PercentEscapeUtf8(std::wstring_view text, bool (*keep)(unsigned char byte)) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : ToUtf8(text)) {
    const auto byte = static_cast<unsigned char>(c);
    if (keep != nullptr && keep(byte)) {
      out.push_back(c);
    } else {
      out += {'%', kHex[byte >> 4], kHex[byte & 15]};
    }
  }
  return out;
}

std::string NarrowCodec::Encode(std::wstring_view text) {
  std::string bytes;
  EncodeInto(text, bytes);
  return bytes;
}

bool NarrowCodec::Holds(std::wstring_view text) {
  std::string ignored;
  return EncodeInto(text, ignored);
}

#ifdef _WIN32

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

#else

struct NarrowCodec::Impl {
  iconv_t to_wide = reinterpret_cast<iconv_t>(-1);
  iconv_t to_narrow = reinterpret_cast<iconv_t>(-1);
  bool utf8 = false;
};

NarrowCodec::NarrowCodec() : impl_(std::make_unique<Impl>()) {
  std::string codeset;
  locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (user != static_cast<locale_t>(0)) {
    const char* name = nl_langinfo_l(CODESET, user);
    if (name != nullptr) codeset = name;
    freelocale(user);
  }
  // The C and POSIX locales name plain ASCII; like current runtimes, they are
  // taken as UTF-8 here, so Chinese history written elsewhere still reads.
  if (codeset.empty() || codeset == "UTF-8" || codeset == "ANSI_X3.4-1968" || codeset == "ASCII") {
    impl_->utf8 = true;
    return;
  }
  impl_->to_wide = iconv_open("WCHAR_T", codeset.c_str());
  impl_->to_narrow = iconv_open(codeset.c_str(), "WCHAR_T");
  // A code set iconv doesn't know is read and written as UTF-8 too.
  if (impl_->to_wide == reinterpret_cast<iconv_t>(-1) ||
      impl_->to_narrow == reinterpret_cast<iconv_t>(-1)) {
    impl_->utf8 = true;
  }
}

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

std::wstring NarrowCodec::Decode(std::string_view bytes, BadBytes bad) {
  if (impl_->utf8) return FromUtf8(bytes, bad);
  std::wstring text;
  if (bytes.empty()) return text;
  // One byte never gives more than one character.
  std::vector<wchar_t> out(bytes.size() + 1);
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  iconv(impl_->to_wide, nullptr, nullptr, nullptr, nullptr);
  while (in_left > 0) {
    // A NUL would end the text early wherever it is used: it counts as bad.
    const size_t good = std::string_view(in, in_left).find('\0');
    size_t chunk_left = good == std::string_view::npos ? in_left : good;
    const size_t chunk = chunk_left;
    while (chunk_left > 0) {
      char* out_ptr = reinterpret_cast<char*>(out.data());
      size_t out_left = out.size() * sizeof(wchar_t);
      size_t r = iconv(impl_->to_wide, &in, &chunk_left, &out_ptr, &out_left);
      text.append(out.data(), (out.size() * sizeof(wchar_t) - out_left) / sizeof(wchar_t));
      if (r != static_cast<size_t>(-1)) break;
      if (errno == E2BIG) continue;
      // EILSEQ (invalid) or EINVAL (cut off at the end): this byte, go on.
      AppendBadByte(text, static_cast<unsigned char>(*in), bad);
      ++in;
      --chunk_left;
      iconv(impl_->to_wide, nullptr, nullptr, nullptr, nullptr);
    }
    in_left -= chunk;
    if (in_left > 0) {  // the NUL
      AppendBadByte(text, 0, bad);
      ++in;
      --in_left;
    }
  }
  return text;
}

bool NarrowCodec::EncodeInto(std::wstring_view text, std::string& bytes) {
  if (impl_->utf8) {
    bytes += ToUtf8(text);
    return true;
  }
  if (text.empty()) return true;
  bool held = true;
  std::vector<char> out(text.size() * 8 + 16);
  const char* start = reinterpret_cast<const char*>(text.data());
  char* in = const_cast<char*>(start);
  size_t in_left = text.size() * sizeof(wchar_t);
  iconv(impl_->to_narrow, nullptr, nullptr, nullptr, nullptr);
  while (in_left > 0) {
    char* out_ptr = out.data();
    size_t out_left = out.size();
    size_t r = iconv(impl_->to_narrow, &in, &in_left, &out_ptr, &out_left);
    bytes.append(out.data(), out.size() - out_left);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // A character the code page lacks: its escapes, then on with the next.
    const size_t at = static_cast<size_t>(in - start) / sizeof(wchar_t);
    bytes += PercentEscapeUtf8(text.substr(at, 1), nullptr);
    held = false;
    in += sizeof(wchar_t);
    in_left -= sizeof(wchar_t);
    iconv(impl_->to_narrow, nullptr, nullptr, nullptr, nullptr);
  }
  // A stateful code page may need its closing shift sequence.
  char* out_ptr = out.data();
  size_t out_left = out.size();
  iconv(impl_->to_narrow, nullptr, nullptr, &out_ptr, &out_left);
  bytes.append(out.data(), out.size() - out_left);
  return held;
}

#endif

}  // namespace quill
