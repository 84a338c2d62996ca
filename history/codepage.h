// Every conversion between the system's narrow code page and Unicode text.
// On Linux the code page is the character set of the environment's locale
// (GBK under zh_CN.GBK, UTF-8 under a UTF-8 locale); on Windows the ANSI code page.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace quill {

class NarrowCodec {
 public:
  // Picks the code page from the environment at construction.
  NarrowCodec();
  ~NarrowCodec();
  NarrowCodec(const NarrowCodec&) = delete;
  NarrowCodec& operator=(const NarrowCodec&) = delete;

  // Never fails: a byte that is not valid in the code page, and a NUL byte,
  // each become U+FFFD, so a bad line still shows as something.
  std::wstring Decode(std::string_view bytes);
  // Never fails: a character the code page can't hold becomes '?'.
  std::string Encode(std::wstring_view text);
  // Whether the code page is UTF-8, where some editors start a file with a
  // byte-order mark.
  bool IsUtf8() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Wide text to UTF-8, for messages handed to the toolkit.
std::string ToUtf8(std::wstring_view text);

// The system's text for an errno value, in the user's language. Call it right
// after the call that failed: on Windows it reads the system's own error code.
std::wstring SystemErrorText(int error);

}  // namespace quill
