// Timer1: an enabled flag and an interval in whole milliseconds, ticking on a
// cadence without drift. Tick k comes at the arming time plus k intervals on a
// monotonic clock, so a late tick doesn't push the later ones back; ticks missed
// altogether (the machine slept, the loop was blocked) are skipped, never made
// up in a burst. The toolkit's timer tends to wake a little late; the timer
// learns by how much and asks that much earlier.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace quill {

using SteadyClock = std::chrono::steady_clock;

// The one-shot wake-up the application provides (a toolkit timer), and the
// clock it runs on.
class WakeUpService {
 public:
  virtual ~WakeUpService() = default;
  virtual SteadyClock::time_point Now() const = 0;
  // Replaces any pending wake-up; the service then calls ReloadTimer::OnWakeUp.
  virtual void WakeAfter(SteadyClock::duration delay) = 0;
  virtual void CancelWakeUp() = 0;
};

class ReloadTimer {
 public:
  // Toolkit timers count whole milliseconds, so a wake-up this close before
  // the due time is on time; waiting again would make the tick late instead.
  static constexpr std::chrono::milliseconds kResolution{1};
  // Lateness up to this is the toolkit timer's and is made up for; more is a
  // busy loop, which is not.
  static constexpr std::chrono::milliseconds kMaxLead{5};

  ReloadTimer(WakeUpService& service, std::function<void()> on_tick);

  // Re-arms from now when enabled, so the next tick is one new interval away.
  // Negative counts as 0; 0 never ticks.
  void SetInterval(std::int32_t milliseconds);
  // Enabling a disabled timer arms it from now; enabling an enabled one changes
  // nothing.
  void Enable(bool enabled);
  // The same, but armed from `since` when that is earlier than now: from the
  // moment the page's first load was asked for, say, just before enabling.
  void Enable(bool enabled, SteadyClock::time_point since);
  bool enabled() const { return enabled_; }
  std::int32_t interval() const { return interval_ms_; }

  // Called by the service when the wake-up comes due.
  void OnWakeUp();

 private:
  void Rearm(SteadyClock::time_point origin);
  void WakeForTick(SteadyClock::time_point now);
  SteadyClock::time_point DueTime(std::int64_t tick) const;

  WakeUpService& service_;
  std::function<void()> on_tick_;
  bool enabled_ = true;
  std::int32_t interval_ms_ = 0;
  bool armed_ = false;
  SteadyClock::time_point origin_{};
  std::int64_t next_tick_ = 1;
  SteadyClock::time_point wake_target_{};  // when the pending wake-up was asked for
  SteadyClock::duration lead_{};           // how early to ask, learnt from lateness
};

}  // namespace quill
