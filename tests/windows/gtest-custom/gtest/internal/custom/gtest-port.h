// GoogleTest's port hook, for the cross-built Windows tests: MinGW's default
// (win32) thread model has no std::mutex, which GoogleTest's Notification
// wants, so it gets one on a Win32 event instead.
#pragma once

#if defined(_WIN32) && defined(GTEST_HAS_NOTIFICATION_)
#include <windows.h>

namespace testing {
namespace internal {

class Notification {
 public:
  Notification() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~Notification() { CloseHandle(event_); }
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;
  void Notify() { SetEvent(event_); }
  void WaitForNotification() { WaitForSingleObject(event_, INFINITE); }

 private:
  HANDLE event_;
};

}  // namespace internal
}  // namespace testing
#endif
