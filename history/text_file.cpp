#include "history/text_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>

#include "history/file_ops.h"

namespace quill {
namespace {

[[noreturn]] void Fail(const wchar_t* action, const std::filesystem::path& path,
                       const std::wstring& reason) {
  throw FileError(std::wstring(action) + L"文件“" + DisplayPath(path) + L"”失败：" + reason);
}
// Call it right after the call that failed: the reason is read first, before
// another call resets it.
[[noreturn]] void Fail(const wchar_t* action, const std::filesystem::path& path, int error) {
  Fail(action, path, SystemErrorText(error));
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF", kUtf16LeMark = "\xFF\xFE",
                           kUtf16BeMark = "\xFE\xFF";

}  // namespace

TextStream FileSystem::OpenTextFile(const std::filesystem::path& path, IOMode mode, bool create) {
  // Appending also reads the last byte, to start on a line of its own.
  int flags = kOpenFlags | (mode == IOMode::kForReading ? O_RDONLY : (O_RDWR | O_APPEND));
  if (create) flags |= O_CREAT;
  int fd = OpenFd(path, flags);
  if (fd < 0) Fail(L"打开", path, errno);
  // A pipe would never end and a device such as /dev/zero never stop.
  if (!IsRegularFd(fd)) {
    CloseFd(fd);
    Fail(L"打开", path, std::wstring(L"它不是普通文件"));
  }
  return TextStream(path, fd, mode);
}

TextStream::TextStream(std::filesystem::path path, int fd, IOMode mode)
    : path_(std::move(path)), fd_(fd), mode_(mode), codec_(std::make_unique<NarrowCodec>()) {
  std::string_view start;
  char first[3] = {};
  if (mode_ == IOMode::kForReading) {
    ReadAll();
    start = content_;
  } else {
    const long long n = ReadAt(fd_, 0, first, sizeof first);
    start = std::string_view(first, n > 0 ? static_cast<size_t>(n) : 0);
  }
  // A mark an editor put in front says the file's encoding, whatever the
  // code page; it is no part of the first line.
  if (start.substr(0, 3) == kUtf8Mark) {
    encoding_ = Encoding::kUtf8, mark_size_ = 3;
  } else if (start.substr(0, 2) == kUtf16LeMark) {
    encoding_ = Encoding::kUtf16Le, mark_size_ = 2;
  } else if (start.substr(0, 2) == kUtf16BeMark) {
    encoding_ = Encoding::kUtf16Be, mark_size_ = 2;
  }
  if (mode_ != IOMode::kForReading) return;
  position_ = mark_size_;
  if (encoding_ == Encoding::kUtf16Le || encoding_ == Encoding::kUtf16Be) {
    // Read as UTF-8 from here on, where a line end is one byte.
    content_ = ToUtf8(
        FromUtf16(std::string_view(content_).substr(mark_size_), encoding_ == Encoding::kUtf16Be));
    encoding_ = Encoding::kUtf8;
    position_ = 0;
  }
}

void TextStream::ReadAll() {
  char buffer[1 << 16];
  for (;;) {
    auto n = ReadFd(fd_, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::wstring reason = SystemErrorText(errno);
      CloseFd(fd_);
      fd_ = -1;
      Fail(L"读取", path_, reason);
    }
    content_.append(buffer, static_cast<size_t>(n));
  }
}

TextStream::TextStream(TextStream&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      mode_(other.mode_),
      encoding_(other.encoding_),
      mark_size_(other.mark_size_),
      content_(std::move(other.content_)),
      position_(other.position_),
      codec_(std::move(other.codec_)) {}

TextStream::~TextStream() {
  if (fd_ >= 0) CloseFd(fd_);
}

bool TextStream::Holds(std::wstring_view text) const {
  return encoding_ != Encoding::kCodePage || codec_->Holds(text);
}

std::string TextStream::Encoded(std::wstring_view text) const {
  switch (encoding_) {
    case Encoding::kUtf8:
      return ToUtf8(text);
    case Encoding::kUtf16Le:
    case Encoding::kUtf16Be:
      return ToUtf16(text, encoding_ == Encoding::kUtf16Be);
    case Encoding::kCodePage:
      break;
  }
  return codec_->Encode(text);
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
  return encoding_ == Encoding::kCodePage ? codec_->Decode(bytes) : FromUtf8(bytes);
}

void TextStream::WriteLine(std::wstring_view text) {
  const std::string line_end = Encoded(L"\r\n");
  std::string bytes = Encoded(text) + line_end;
  // Holds off other appenders that lock, so a failed write can be cut back
  // safely; without the lock, two appenders could mix their lines.
  if (!LockFd(fd_)) Fail(L"锁定", path_, errno);
  long long before = 0;
  const bool know_size = SizeOfFd(fd_, &before);
  // A last line without a line end would swallow this one: end it first.
  const size_t unit = line_end.size() / 2;  // one byte, or two in UTF-16
  const long long text_size = before - static_cast<long long>(mark_size_);
  if (know_size && text_size > 0) {
    if (text_size % static_cast<long long>(unit) != 0) {
      bytes.insert(0, line_end);  // a UTF-16 file cut mid-character: realign
      bytes.insert(0, 1, '\0');
    } else {
      char last[2] = {};
      if (ReadAt(fd_, before - static_cast<long long>(unit), last, unit) ==
              static_cast<long long>(unit) &&
          std::string_view(last, unit) != line_end.substr(0, unit) &&
          std::string_view(last, unit) != line_end.substr(unit)) {
        bytes.insert(0, line_end);
      }
    }
  }
  size_t done = 0;
  bool failed = false;
  std::wstring reason;
  while (done < bytes.size()) {
    auto n = WriteFd(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed = true;
      reason = SystemErrorText(n < 0 ? errno : EIO);  // before the calls below reset it
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (failed && done > 0 && know_size) CutTo(fd_, before);  // no part of a line left behind
  UnlockFd(fd_);
  if (failed) Fail(L"写入", path_, reason);
}

void TextStream::Close() {
  if (fd_ < 0) return;
  int fd = std::exchange(fd_, -1);
  if (CloseFd(fd) != 0 && errno != EINTR) Fail(L"关闭", path_, errno);
}

}  // namespace quill
