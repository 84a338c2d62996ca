#include "history/file_ops.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace quill {

// Not blocking, so that opening a named pipe in url.txt's place returns at
// once (and is then refused) instead of waiting for a writer for good.
const int kOpenFlags = O_CLOEXEC | O_NONBLOCK;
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
bool IsRegularFd(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}
long long ReadAt(int fd, long long offset, char* buffer, size_t size) {
  return ::pread(fd, buffer, size, offset);
}
void CutTo(int fd, long long size) {
  while (::ftruncate(fd, size) != 0 && errno == EINTR) {
  }
}

}  // namespace quill
