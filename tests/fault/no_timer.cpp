// Preloaded into the program by a test: the system has no timer to give.
#include <cerrno>

extern "C" int timerfd_create(int, int) {
  errno = EMFILE;
  return -1;
}
