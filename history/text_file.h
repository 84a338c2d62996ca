// A small file-system layer: opens a text file for reading or appending and
// reads or writes it a line at a time in the narrow code page. Written lines end
// in CR LF; on reading, CR LF, LF and a lone CR each end a line.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "history/codepage.h"

namespace quill {

// A failure on a file, with a message in Chinese that names the file and the
// system's reason.
class FileError : public std::runtime_error {
 public:
  explicit FileError(std::wstring message);
  const std::wstring& message() const { return message_; }

 private:
  std::wstring message_;
};

enum class IOMode { kForReading = 1, kForAppending = 8 };

class TextStream {
 public:
  TextStream(TextStream&&) noexcept;
  ~TextStream();  // closes, ignoring failure; call Close() to see it

  // True when no character is left to read.
  bool AtEndOfStream() const;
  // The next line, without its line end.
  std::wstring ReadLine();
  // Adds the text and CR LF at the end of the file in one write, so another
  // appender or a crash can't leave part of a line; when the file's last line
  // has no line end, one goes first. On failure the file is cut back to its
  // earlier length.
  void WriteLine(std::wstring_view text);
  void Close();

 private:
  friend class FileSystem;
  TextStream(std::filesystem::path path, int fd, IOMode mode);

  std::filesystem::path path_;
  int fd_ = -1;
  IOMode mode_;
  std::string content_;  // the whole file, when reading
  size_t position_ = 0;
  std::unique_ptr<NarrowCodec> codec_;
};

class FileSystem {
 public:
  // With `create`, a missing file is created empty first. Throws FileError.
  TextStream OpenTextFile(const std::filesystem::path& path, IOMode mode, bool create);
};

// A path as the user would read it, for messages.
std::wstring DisplayPath(const std::filesystem::path& path);

}  // namespace quill
