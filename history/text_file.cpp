#include "history/text_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#ifdef _WIN32
#include <io.h>
#define QUILL_OPEN _wopen
#define QUILL_READ _read
#define QUILL_WRITE _write
#define QUILL_CLOSE _close
#define QUILL_FLAGS (_O_BINARY | _O_NOINHERIT)
#else
#include <sys/file.h>
#include <unistd.h>
#define QUILL_OPEN ::open
#define QUILL_READ ::read
#define QUILL_WRITE ::write
#define QUILL_CLOSE ::close
#define QUILL_FLAGS O_CLOEXEC
#endif

namespace quill {
namespace {

[[noreturn]] void Fail(const wchar_t* action, const std::filesystem::path& path, int error) {
  throw FileError(std::wstring(action) + L"文件“" + DisplayPath(path) + L"”失败：" +
                  SystemErrorText(error));
}

}  // namespace

FileError::FileError(std::wstring message)
    : std::runtime_error(ToUtf8(message)), message_(std::move(message)) {}

std::wstring DisplayPath(const std::filesystem::path& path) {
#ifdef _WIN32
  return path.wstring();
#else
  NarrowCodec codec;
  return codec.Decode(path.native());
#endif
}

TextStream FileSystem::OpenTextFile(const std::filesystem::path& path, IOMode mode, bool create) {
  // Appending also reads the last byte, to start on a line of its own.
  int flags = QUILL_FLAGS | (mode == IOMode::kForReading ? O_RDONLY : (O_RDWR | O_APPEND));
  if (create) flags |= O_CREAT;
  int fd = QUILL_OPEN(path.c_str(), flags, 0666);
  if (fd < 0) Fail(L"打开", path, errno);
  return TextStream(path, fd, mode);
}

TextStream::TextStream(std::filesystem::path path, int fd, IOMode mode)
    : path_(std::move(path)), fd_(fd), mode_(mode), codec_(std::make_unique<NarrowCodec>()) {
  if (mode_ != IOMode::kForReading) return;
  char buffer[1 << 16];
  for (;;) {
    auto n = QUILL_READ(fd_, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      QUILL_CLOSE(fd_);
      fd_ = -1;
      Fail(L"读取", path_, error);
    }
    content_.append(buffer, static_cast<size_t>(n));
  }
  // A byte-order mark that an editor put in front is not part of the first line.
  if (codec_->IsUtf8() && content_.compare(0, 3, "\xEF\xBB\xBF") == 0) position_ = 3;
}

TextStream::TextStream(TextStream&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      mode_(other.mode_),
      content_(std::move(other.content_)),
      position_(other.position_),
      codec_(std::move(other.codec_)) {}

TextStream::~TextStream() {
  if (fd_ >= 0) QUILL_CLOSE(fd_);
}

bool TextStream::AtEndOfStream() const { return position_ >= content_.size(); }

std::wstring TextStream::ReadLine() {
  size_t end = content_.find_first_of("\r\n", position_);
  if (end == std::string::npos) end = content_.size();
  std::string_view bytes(content_.data() + position_, end - position_);
  position_ = end;
  if (position_ < content_.size()) {
    bool cr = content_[position_] == '\r';
    ++position_;
    if (cr && position_ < content_.size() && content_[position_] == '\n') ++position_;
  }
  return codec_->Decode(bytes);
}

void TextStream::WriteLine(std::wstring_view text) {
  std::string bytes = codec_->Encode(text);
  bytes += "\r\n";
#ifndef _WIN32
  // Holds off other appenders that lock, so a failed write can be cut back safely.
  while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
  struct stat before {};
  bool know_size = fstat(fd_, &before) == 0;
  // A last line without a line end would swallow this one: end it first.
  char last = '\n';
  if (know_size && before.st_size > 0 && pread(fd_, &last, 1, before.st_size - 1) == 1 &&
      last != '\n' && last != '\r') {
    bytes.insert(0, "\r\n");
  }
#endif
  size_t done = 0;
  int error = 0;
  while (done < bytes.size()) {
    auto n = QUILL_WRITE(fd_, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (n == 0) {
      error = EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
#ifndef _WIN32
  if (error != 0 && done > 0 && know_size) {
    // Leave no part of a line behind.
    while (ftruncate(fd_, before.st_size) != 0 && errno == EINTR) {
    }
  }
  flock(fd_, LOCK_UN);
#endif
  if (error != 0) Fail(L"写入", path_, error);
}

void TextStream::Close() {
  if (fd_ < 0) return;
  int fd = std::exchange(fd_, -1);
  if (QUILL_CLOSE(fd) != 0 && errno != EINTR) Fail(L"关闭", path_, errno);
}

}  // namespace quill
