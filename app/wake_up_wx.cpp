// The wake-up on the toolkit's own one-shot timer, in whole milliseconds, for
// platforms without a precise timer of their own here.
#include <wx/timer.h>

#include "app/wake_up.h"

namespace quill {

struct WakeUp::Impl : public wxTimer {
  ReloadTimer* timer = nullptr;
  void Notify() override {
    if (timer != nullptr) timer->OnWakeUp();
  }
};

WakeUp::WakeUp() : impl_(std::make_unique<Impl>()) {}
WakeUp::~WakeUp() { impl_->Stop(); }

void WakeUp::Attach(ReloadTimer* timer) { impl_->timer = timer; }

void WakeUp::WakeAfter(SteadyClock::duration delay) {
  // To the nearest millisecond: the reload timer takes a wake-up less than a
  // millisecond early as on time.
  auto ms = std::chrono::round<std::chrono::milliseconds>(delay).count();
  impl_->StartOnce(static_cast<int>(ms < 1 ? 1 : ms));
}

void WakeUp::CancelWakeUp() { impl_->Stop(); }

}  // namespace quill
