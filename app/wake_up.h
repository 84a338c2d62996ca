// The reload timer's wake-up: a one-shot timer on the window's event loop,
// as precise as the platform allows. One file per platform implements it.
#pragma once

#include <memory>

#include "refresh/reload_timer.h"

namespace quill {

class WakeUp : public WakeUpService {
 public:
  // Throws std::runtime_error when the system gives no timer.
  WakeUp();
  ~WakeUp() override;
  WakeUp(const WakeUp&) = delete;
  WakeUp& operator=(const WakeUp&) = delete;

  // The timer whose OnWakeUp is called; nullptr to call nothing.
  void Attach(ReloadTimer* timer);

  SteadyClock::time_point Now() const override { return SteadyClock::now(); }
  void WakeAfter(SteadyClock::duration delay) override;
  void CancelWakeUp() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quill
