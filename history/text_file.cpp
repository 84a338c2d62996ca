#include "history/text_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

namespace quill {
namespace {

// The few file operations that differ between systems, on a file descriptor.
#ifdef _WIN32
constexpr int kOpenFlags = _O_BINARY | _O_NOINHERIT;
int OpenFd(const std::filesystem::path& path, int flags) {
  return ::_wopen(path.c_str(), flags, _S_IREAD | _S_IWRITE);
}
long long ReadFd(int fd, char* buffer, size_t size) {
  return ::_read(fd, buffer, static_cast<unsigned>(size));
}
long long WriteFd(int fd, const char* data, size_t size) {
  return ::_write(fd, data, static_cast<unsigned>(size));
}
int CloseFd(int fd) { return ::_close(fd); }
// Whole-file lock held across one append, as other appenders take it too.
bool LockFd(int fd) {
  OVERLAPPED at{};
  if (!::LockFileEx(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), LOCKFILE_EXCLUSIVE_LOCK, 0,
                    MAXDWORD, MAXDWORD, &at)) {
    errno = EIO;
    return false;
  }
  return true;
}
void UnlockFd(int fd) {
  OVERLAPPED at{};
  ::UnlockFileEx(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), 0, MAXDWORD, MAXDWORD, &at);
}
bool SizeOfFd(int fd, long long* size) {
  struct _stat64 st {};
  if (::_fstat64(fd, &st) != 0) return false;
  *size = st.st_size;
  return true;
}
bool ByteAt(int fd, long long offset, char* byte) {
  // The descriptor appends, so every write goes to the end whatever this moves.
  return ::_lseeki64(fd, offset, SEEK_SET) == offset && ::_read(fd, byte, 1) == 1;
}
void CutTo(int fd, long long size) { ::_chsize_s(fd, size); }
#else
constexpr int kOpenFlags = O_CLOEXEC;
int OpenFd(const std::filesystem::path& path, int flags) {
  return ::open(path.c_str(), flags, 0666);
}
long long ReadFd(int fd, char* buffer, size_t size) { return ::read(fd, buffer, size); }
long long WriteFd(int fd, const char* data, size_t size) { return ::write(fd, data, size); }
int CloseFd(int fd) { return ::close(fd); }
bool LockFd(int fd) {
  int result;
  while ((result = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  return result == 0;
}
void UnlockFd(int fd) { ::flock(fd, LOCK_UN); }
bool SizeOfFd(int fd, long long* size) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  *size = st.st_size;
  return true;
}
bool ByteAt(int fd, long long offset, char* byte) { return ::pread(fd, byte, 1, offset) == 1; }
void CutTo(int fd, long long size) {
  while (::ftruncate(fd, size) != 0 && errno == EINTR) {
  }
}
#endif

[[noreturn]] void Fail(const wchar_t* action, const std::filesystem::path& path, int error) {
  const std::wstring reason = SystemErrorText(error);  // first, before another call resets it
  throw FileError(std::wstring(action) + L"文件“" + DisplayPath(path) + L"”失败：" + reason);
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
  int flags = kOpenFlags | (mode == IOMode::kForReading ? O_RDONLY : (O_RDWR | O_APPEND));
  if (create) flags |= O_CREAT;
  int fd = OpenFd(path, flags);
  if (fd < 0) Fail(L"打开", path, errno);
  return TextStream(path, fd, mode);
}

TextStream::TextStream(std::filesystem::path path, int fd, IOMode mode)
    : path_(std::move(path)), fd_(fd), mode_(mode), codec_(std::make_unique<NarrowCodec>()) {
  if (mode_ != IOMode::kForReading) return;
  char buffer[1 << 16];
  for (;;) {
    auto n = ReadFd(fd_, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      CloseFd(fd_);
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
  if (fd_ >= 0) CloseFd(fd_);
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
  // Holds off other appenders that lock, so a failed write can be cut back
  // safely; without the lock, two appenders could mix their lines.
  if (!LockFd(fd_)) Fail(L"锁定", path_, errno);
  long long before = 0;
  const bool know_size = SizeOfFd(fd_, &before);
  // A last line without a line end would swallow this one: end it first.
  char last = '\n';
  if (know_size && before > 0 && ByteAt(fd_, before - 1, &last) && last != '\n' && last != '\r') {
    bytes.insert(0, "\r\n");
  }
  size_t done = 0;
  int error = 0;
  while (done < bytes.size()) {
    auto n = WriteFd(fd_, bytes.data() + done, bytes.size() - done);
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
  if (error != 0 && done > 0 && know_size) CutTo(fd_, before);  // no part of a line left behind
  UnlockFd(fd_);
  if (error != 0) Fail(L"写入", path_, error);
}

void TextStream::Close() {
  if (fd_ < 0) return;
  int fd = std::exchange(fd_, -1);
  if (CloseFd(fd) != 0 && errno != EINTR) Fail(L"关闭", path_, errno);
}

}  // namespace quill
