// The wake-up on Linux: a timerfd on the monotonic clock, watched by the GLib
// main loop the toolkit runs. It fires to within tens of microseconds, where
// a toolkit timer counts whole milliseconds and its poll() rounds up to the
// next one. Armed only while refreshing, so an idle program has no wake-ups.
#include <cerrno>
#include <cstdint>
#include <ctime>

#include <glib-unix.h>
#include <glib.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <string>

#include <wx/app.h>

#include "app/failure.h"
#include "app/wake_up.h"
#include "history/codepage.h"
#include "history/error.h"

namespace quill {

struct WakeUp::Impl {
  int fd = -1;
  guint source = 0;
  ReloadTimer* timer = nullptr;

  static gboolean OnReady(gint fd, GIOCondition, gpointer data) {
    std::uint64_t expirations = 0;
    while (::read(fd, &expirations, sizeof expirations) < 0 && errno == EINTR) {
    }
    auto* impl = static_cast<Impl*>(data);
    try {
      if (impl->timer != nullptr) impl->timer->OnWakeUp();
    } catch (...) {
      // Re-arming failed outside any handler: the reloads would stop without
      // a word. Said, and the program ends. The source goes with this return,
      // so it must not be removed again at the end.
      impl->source = 0;
      EndOnUncaughtFailure();
      return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
  }
};

namespace {

[[noreturn]] void TimerFailed(const wchar_t* call) {
  throw Error(std::wstring(L"无法设置刷新定时器（") + call + L"）：" + SystemErrorText(errno));
}

}  // namespace

WakeUp::WakeUp() : impl_(std::make_unique<Impl>()) {
  impl_->fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (impl_->fd < 0) TimerFailed(L"timerfd_create");
  // Ahead of drawing and input, so a tick isn't held up behind them.
  impl_->source =
      g_unix_fd_add_full(G_PRIORITY_HIGH, impl_->fd, G_IO_IN, &Impl::OnReady, impl_.get(), nullptr);
}

WakeUp::~WakeUp() {
  if (impl_->source != 0) g_source_remove(impl_->source);
  if (impl_->fd >= 0) ::close(impl_->fd);
}

void WakeUp::Attach(ReloadTimer* timer) { impl_->timer = timer; }

void WakeUp::WakeAfter(SteadyClock::duration delay) {
  if (impl_->fd < 0) return;
  // steady_clock is CLOCK_MONOTONIC here: due at an absolute time on it.
  const auto due = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       (SteadyClock::now() + delay).time_since_epoch())
                       .count();
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(due / 1000000000);
  when.it_value.tv_nsec = static_cast<long>(due % 1000000000);
  if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
  if (::timerfd_settime(impl_->fd, TFD_TIMER_ABSTIME, &when, nullptr) != 0) {
    TimerFailed(L"timerfd_settime");
  }
}

void WakeUp::CancelWakeUp() {
  if (impl_->fd < 0) return;
  const itimerspec off{};
  // Disarming an armed timerfd of our own can't fail; were it to, the next
  // wake-up finds the timer disabled and does nothing.
  (void)::timerfd_settime(impl_->fd, 0, &off, nullptr);
}

}  // namespace quill
