#include "refresh/reload_timer.h"

#include <algorithm>
#include <utility>

namespace quill {

ReloadTimer::ReloadTimer(WakeUpService& service, std::function<void()> on_tick)
    : service_(service), on_tick_(std::move(on_tick)) {}

void ReloadTimer::SetInterval(std::int32_t milliseconds) {
  interval_ms_ = milliseconds < 0 ? 0 : milliseconds;
  Rearm();
}

void ReloadTimer::Enable(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Rearm();
}

void ReloadTimer::Rearm() {
  if (!enabled_ || interval_ms_ == 0) {
    armed_ = false;
    service_.CancelWakeUp();
    return;
  }
  armed_ = true;
  origin_ = service_.Now();
  next_tick_ = 1;
  service_.WakeAfter(DueTime(next_tick_) - origin_);
}

SteadyClock::time_point ReloadTimer::DueTime(std::int64_t tick) const {
  return origin_ + tick * std::chrono::milliseconds(interval_ms_);
}

void ReloadTimer::OnWakeUp() {
  if (!armed_) return;
  const SteadyClock::time_point now = service_.Now();
  if (now + kResolution <= DueTime(next_tick_)) {  // woken early: wait for the rest
    service_.WakeAfter(DueTime(next_tick_) - now);
    return;
  }
  // The next due time after now; any missed in between are skipped.
  const std::int64_t elapsed_ticks = (now - origin_) / std::chrono::milliseconds(interval_ms_);
  next_tick_ = std::max(next_tick_ + 1, elapsed_ticks + 1);
  service_.WakeAfter(DueTime(next_tick_) - now);
  on_tick_();
}

}  // namespace quill
