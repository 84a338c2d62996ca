// The one kind of failure the program reports: it carries the text the user
// will read, made where the failure happens, so every report shows its reason.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quill {

class Error : public std::runtime_error {
 public:
  explicit Error(std::wstring message);
  const std::wstring& message() const { return message_; }

 private:
  std::wstring message_;
};

// A path as the user reads it: decoded as a file name (in the locale's code
// set on Linux), each byte that doesn't decode shown as "\xNN".
std::wstring DisplayPath(const std::filesystem::path& path);

// Text the system gave as bytes in the user's code page (an error's text),
// each byte that doesn't decode shown as "\xNN".
std::wstring DisplayText(std::string_view bytes);

}  // namespace quill
