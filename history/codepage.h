// Every conversion between bytes and Unicode text: the system's narrow code
// page, UTF-8 and UTF-16. On Linux the code page is the character set of the
// environment's locale (GBK under zh_CN.GBK, UTF-8 under a UTF-8 locale, and
// UTF-8 too under the plain C and POSIX locales); on Windows the ANSI code page.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace quill {

// What decoding makes of a byte that doesn't make a character: U+FFFD, as in
// an address, or "\xNN", as in a message that must show every byte.
enum class BadBytes { kReplace, kShow };

class NarrowCodec {
 public:
  // Picks the code page from the environment at construction.
  NarrowCodec();
  ~NarrowCodec();
  NarrowCodec(const NarrowCodec&) = delete;
  NarrowCodec& operator=(const NarrowCodec&) = delete;

  // Never fails: each byte that is not valid in the code page, and a NUL
  // byte, becomes U+FFFD (or its "\xNN"), and what follows it is read on; so
  // a bad line still shows as something.
  std::wstring Decode(std::string_view bytes, BadBytes bad = BadBytes::kReplace);
  // Never fails: a character the code page can't hold is written as the
  // percent-escapes of its UTF-8 bytes ("😀" as "%F0%9F%98%80"), the form in
  // which an address carries it; never as a look-alike or a "?".
  std::string Encode(std::wstring_view text);
  // Whether the code page holds every character of the text as it is.
  bool Holds(std::wstring_view text);

 private:
  // Encode, telling whether every character was held.
  bool EncodeInto(std::wstring_view text, std::string& bytes);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// UTF-8 and UTF-16 (either byte order). Decoding never fails: each byte (or
// unpaired surrogate) that doesn't make a character becomes U+FFFD, and a NUL
// becomes U+FFFD as in Decode.
std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view bytes, BadBytes bad = BadBytes::kReplace);
std::string ToUtf16(std::wstring_view text, bool big_endian);
std::wstring FromUtf16(std::string_view bytes, bool big_endian);

// The text's UTF-8 bytes, each written as "%XX" but for those `keep` passes.
std::string PercentEscapeUtf8(std::wstring_view text, bool (*keep)(unsigned char byte));

// The system's text for an errno value, in the user's language.
std::wstring SystemErrorText(int error);

}  // namespace quill
