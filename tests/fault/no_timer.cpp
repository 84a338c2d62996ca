// Preloaded into the program by a test. Without QUILL_FAIL_SETTIME_AT the
// system has no timer to give; with it, the timer comes, and arming it fails
// at that call (counting from 1).
#include <dlfcn.h>
#include <sys/timerfd.h>

#include <cerrno>
#include <cstdlib>

namespace {
const char* FailAt() { return std::getenv("QUILL_FAIL_SETTIME_AT"); }
}  // namespace

extern "C" int timerfd_create(int clock, int flags) {
  if (FailAt() == nullptr) {
    errno = EMFILE;
    return -1;
  }
  using Create = int (*)(int, int);
  static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "timerfd_create"));
  return real(clock, flags);
}

extern "C" int timerfd_settime(int fd, int flags, const itimerspec* value, itimerspec* old) {
  static int calls = 0;
  if (FailAt() != nullptr && ++calls == std::atoi(FailAt())) {
    errno = EINVAL;
    return -1;
  }
  using Set = int (*)(int, int, const itimerspec*, itimerspec*);
  static const auto real = reinterpret_cast<Set>(dlsym(RTLD_NEXT, "timerfd_settime"));
  return real(fd, flags, value, old);
}
