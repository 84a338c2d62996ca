// A small file-system layer: opens a text file for reading or appending and
// reads or writes it a line at a time in the narrow code page, or, in a file
// that starts with a UTF-8 or UTF-16 byte-order mark, in the encoding the mark
// names. Written lines end in CR LF; on reading, CR LF, LF and a lone CR each
// end a line.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "history/codepage.h"
#include "history/error.h"

namespace quill {

// A failure on a file, with a message in Chinese that names the file and the
// system's reason.
class FileError : public Error {
 public:
  using Error::Error;
};

enum class IOMode { kForReading = 1, kForAppending = 8 };

class TextStream {
 public:
  TextStream(TextStream&&) noexcept;
  ~TextStream();  // closes, ignoring failure; call Close() to see it

  // Whether a line of this text is stored as it is: in the file's encoding,
  // every character of it is held (see NarrowCodec::Encode for the others).
  bool Holds(std::wstring_view text) const;
  // True when no character is left to read.
  bool AtEndOfStream() const;
  // The next line, without its line end.
  std::wstring ReadLine();
  // Adds the text and CR LF at the end of the file in one write, in the
  // file's encoding, so another appender or a crash can't leave part of a
  // line; when the file's last line has no line end, one goes first. On
  // failure the file is cut back to its earlier length.
  void WriteLine(std::wstring_view text);
  void Close();

 private:
  friend class FileSystem;
  // How the file's text is stored, from its first bytes.
  enum class Encoding { kCodePage, kUtf8, kUtf16Le, kUtf16Be };

  TextStream(std::filesystem::path path, int fd, IOMode mode);
  void ReadAll();
  std::string Encoded(std::wstring_view text) const;

  std::filesystem::path path_;
  int fd_ = -1;
  IOMode mode_;
  Encoding encoding_ = Encoding::kCodePage;
  size_t mark_size_ = 0;  // the byte-order mark's size in bytes
  std::string content_;   // the whole file, when reading
  size_t position_ = 0;
  std::unique_ptr<NarrowCodec> codec_;
};

class FileSystem {
 public:
  // With `create`, a missing file is created empty first. Throws FileError.
  TextStream OpenTextFile(const std::filesystem::path& path, IOMode mode, bool create);
};

}  // namespace quill
