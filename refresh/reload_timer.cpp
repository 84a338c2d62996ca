#include "refresh/reload_timer.h"

#include <algorithm>
#include <utility>

namespace quill {

ReloadTimer::ReloadTimer(WakeUpService& service, std::function<void()> on_tick)
    : service_(service), on_tick_(std::move(on_tick)) {}

void ReloadTimer::SetInterval(std::int32_t milliseconds) {
  interval_ms_ = milliseconds < 0 ? 0 : milliseconds;
  Rearm(service_.Now());
}

void ReloadTimer::Enable(bool enabled) { Enable(enabled, service_.Now()); }

void ReloadTimer::Enable(bool enabled, SteadyClock::time_point since) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Rearm(std::min(since, service_.Now()));
}

void ReloadTimer::Rearm(SteadyClock::time_point origin) {
  if (!enabled_ || interval_ms_ == 0) {
    armed_ = false;
    service_.CancelWakeUp();
    return;
  }
  armed_ = true;
  origin_ = origin;
  next_tick_ = 1;
  WakeForTick(service_.Now());
}

SteadyClock::time_point ReloadTimer::DueTime(std::int64_t tick) const {
  return origin_ + tick * std::chrono::milliseconds(interval_ms_);
}

void ReloadTimer::WakeForTick(SteadyClock::time_point now) {
  // Ask that much early for the toolkit's usual lateness, but never for more
  // than a tenth of the interval.
  const SteadyClock::duration lead =
      std::min<SteadyClock::duration>(lead_, std::chrono::milliseconds(interval_ms_) / 10);
  wake_target_ = DueTime(next_tick_) - lead;
  service_.WakeAfter(std::max<SteadyClock::duration>(wake_target_ - now, {}));
}

void ReloadTimer::OnWakeUp() {
  if (!armed_) return;
  const SteadyClock::time_point now = service_.Now();
  // Learn how late the toolkit wakes us, smoothed over the last few wake-ups.
  // Longer delays are a busy or blocked loop, not the timer: they teach nothing.
  const SteadyClock::duration late = now - wake_target_;
  if (late >= SteadyClock::duration::zero() && late <= kMaxLead) lead_ += (late - lead_) / 4;
  if (now + kResolution <= DueTime(next_tick_)) {  // woken early: wait for the rest
    wake_target_ = DueTime(next_tick_);
    service_.WakeAfter(wake_target_ - now);
    return;
  }
  // The next due time after now; any missed in between are skipped.
  const std::int64_t elapsed_ticks = (now - origin_) / std::chrono::milliseconds(interval_ms_);
  next_tick_ = std::max(next_tick_ + 1, elapsed_ticks + 1);
  WakeForTick(now);
  on_tick_();
}

}  // namespace quill
