#include "history/file_ops.h"

#include <cerrno>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

namespace quill {

const int kOpenFlags = _O_BINARY | _O_NOINHERIT;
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
bool IsRegularFd(int fd) {
  struct _stat64 st {};
  return ::_fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
}
long long ReadAt(int fd, long long offset, char* buffer, size_t size) {
  // The descriptor appends, so every write goes to the end whatever this moves.
  if (::_lseeki64(fd, offset, SEEK_SET) != offset) return -1;
  return ::_read(fd, buffer, static_cast<unsigned>(size));
}
void CutTo(int fd, long long size) { ::_chsize_s(fd, size); }

}  // namespace quill
