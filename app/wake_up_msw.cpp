// The wake-up on Windows: the toolkit's one-shot timer, with the system's
// timer resolution raised to 1 ms while one is pending. Windows otherwise
// wakes timers on its 15.6 ms clock tick, which would make every reload up
// to that much late; the resolution goes back when refreshing stops.
#include <windows.h>

#include <timeapi.h>
#include <wx/timer.h>

#include "app/wake_up.h"

namespace quill {

struct WakeUp::Impl : public wxTimer {
  ReloadTimer* timer = nullptr;
  bool fine_resolution = false;
  void Notify() override {
    if (timer != nullptr) timer->OnWakeUp();
  }
  void Coarse() {
    if (fine_resolution) timeEndPeriod(1);
    fine_resolution = false;
  }
};

WakeUp::WakeUp() : impl_(std::make_unique<Impl>()) {}

WakeUp::~WakeUp() {
  impl_->Stop();
  impl_->Coarse();
}

void WakeUp::Attach(ReloadTimer* timer) { impl_->timer = timer; }

void WakeUp::WakeAfter(SteadyClock::duration delay) {
  if (!impl_->fine_resolution) impl_->fine_resolution = timeBeginPeriod(1) == TIMERR_NOERROR;
  // To the nearest millisecond: the reload timer takes a wake-up less than a
  // millisecond early as on time.
  auto ms = std::chrono::round<std::chrono::milliseconds>(delay).count();
  impl_->StartOnce(static_cast<int>(ms < 1 ? 1 : ms));
}

void WakeUp::CancelWakeUp() {
  impl_->Stop();
  impl_->Coarse();
}

}  // namespace quill
