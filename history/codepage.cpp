#include "history/codepage.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "history/codepage_units.h"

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
}  // namespace

void AppendBadByte(std::wstring& text, unsigned char byte, BadBytes bad) {
  if (bad == BadBytes::kReplace) {
    text.push_back(static_cast<wchar_t>(kReplacement));
    return;
  }
  static const wchar_t kHex[] = L"0123456789ABCDEF";
  text += {L'\\', L'x', kHex[byte >> 4], kHex[byte & 15]};
}

size_t CharLength(std::wstring_view text, size_t i) {
  if (sizeof(wchar_t) != 2 || i + 1 >= text.size()) return 1;
  const auto high = static_cast<char32_t>(text[i]), low = static_cast<char32_t>(text[i + 1]);
  return high >= 0xD800 && high < 0xDC00 && low >= 0xDC00 && low < 0xE000 ? 2 : 1;
}

namespace {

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

}  // namespace quill
