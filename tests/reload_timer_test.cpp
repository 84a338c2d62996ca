// The reload cadence against a clock the test moves: tick k at the arming
// time plus k intervals, lateness never adding up, missed ticks skipped.
#include "refresh/reload_timer.h"

#include <vector>

#include <gtest/gtest.h>

#include "fake_form.h"

namespace quill {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;

class ReloadTimerTest : public ::testing::Test {
 protected:
  ReloadTimerTest() : timer(clock, [this] { ticks.push_back(clock.Now() - start); }) {
    clock.Attach(&timer);
  }
  void Arm(int interval_ms) {
    start = clock.Now();
    timer.SetInterval(interval_ms);
  }

  FakeClock clock;
  ReloadTimer timer;
  SteadyClock::time_point start;
  std::vector<SteadyClock::duration> ticks;  // when each tick came, from arming
};

TEST_F(ReloadTimerTest, OnTime) {
  Arm(100);
  clock.Advance(1000ms);
  ASSERT_EQ(ticks.size(), 10u);
  for (size_t k = 0; k < ticks.size(); ++k) {
    EXPECT_EQ(ticks[k], static_cast<std::int64_t>(k + 1) * 100ms);
  }
}

TEST_F(ReloadTimerTest, LatenessOnEveryTickDoesNotAddUpAndIsMadeUpFor) {
  Arm(100);
  // Every wake-up comes 3 ms after the time asked for.
  clock.Advance(60003ms, 3ms);
  ASSERT_EQ(ticks.size(), 600u);
  EXPECT_EQ(ticks.front(), 103ms);
  for (size_t k = 0; k < ticks.size(); ++k) {
    const auto lateness = ticks[k] - static_cast<std::int64_t>(k + 1) * 100ms;
    EXPECT_GE(lateness, -1ms) << "tick " << k + 1;
    EXPECT_LE(lateness, 3ms) << "tick " << k + 1;
  }
  // Once learnt, the lateness is asked for in advance: ticks come on time.
  EXPECT_LT(ticks.back() - 60000ms, 100us);
}

TEST_F(ReloadTimerTest, LatenessBeyondWhatIsMadeUpForStillNeverAddsUp) {
  Arm(100);
  clock.Advance(60020ms, 20ms);
  ASSERT_EQ(ticks.size(), 600u);
  // A loop that is always this busy isn't made up for, but it doesn't add up.
  EXPECT_EQ(ticks.front(), 120ms);
  EXPECT_EQ(ticks.back(), 60020ms);
}

TEST_F(ReloadTimerTest, MoreThanAnIntervalLateSkipsTheMissedTick) {
  Arm(100);
  clock.Advance(100ms);  // tick 1 on time
  // The loop is blocked: the wake-up for tick 2 (due at 200) runs at 350.
  clock.Jump(250ms);
  clock.FireNow();
  clock.Advance(250ms);  // to 600
  const std::vector<SteadyClock::duration> expected = {100ms, 350ms, 400ms, 500ms, 600ms};
  EXPECT_EQ(ticks, expected);
}

TEST_F(ReloadTimerTest, LongSuspendGivesOneTickNotABurst) {
  Arm(1000);
  clock.Advance(2s);
  clock.Jump(std::chrono::hours(8));  // the machine slept
  clock.FireNow();
  EXPECT_EQ(ticks.size(), 3u);
  // Back on the original grid: next due time strictly after now.
  clock.Advance(1s);
  ASSERT_EQ(ticks.size(), 4u);
  EXPECT_EQ(ticks[3] % 1s, 0ms);
}

TEST_F(ReloadTimerTest, EarlyWakeUpWaitsForTheRest) {
  Arm(100);
  clock.Jump(60ms);
  clock.FireNow();  // spurious, 40 ms early
  EXPECT_TRUE(ticks.empty());
  clock.Advance(40ms);
  EXPECT_EQ(ticks, std::vector<SteadyClock::duration>{100ms});
}

TEST_F(ReloadTimerTest, WakeUpWithinTheResolutionIsOnTimeAndKeepsTheGrid) {
  Arm(100);
  clock.Jump(99600us);  // a toolkit timer rounding 99.6 ms to 100 may fire here
  clock.FireNow();
  ASSERT_EQ(ticks.size(), 1u);
  EXPECT_EQ(ticks[0], 99600us);
  EXPECT_EQ(clock.wake_at() - start, 200ms);  // not a second tick 0.4 ms later
  clock.Advance(100400us);
  EXPECT_EQ(ticks.size(), 2u);
  EXPECT_EQ(ticks[1], 200ms);
}

TEST_F(ReloadTimerTest, EnableDisableAndInterval) {
  // Enabled with interval 0, as the window is made: nothing ticks.
  EXPECT_TRUE(timer.enabled());
  clock.Advance(10s);
  EXPECT_TRUE(ticks.empty());
  timer.Enable(false);
  Arm(100);  // interval set while disabled: still nothing
  clock.Advance(1s);
  EXPECT_TRUE(ticks.empty());
  start = clock.Now();
  timer.Enable(true);
  clock.Advance(250ms);
  EXPECT_EQ(ticks.size(), 2u);
  timer.Enable(true);  // already enabled: keeps its rhythm
  clock.Advance(50ms);
  EXPECT_EQ(ticks.size(), 3u);
  EXPECT_EQ(ticks.back(), 300ms);
  // A new interval while enabled re-arms from now.
  Arm(1000);
  ticks.clear();
  clock.Advance(999ms);
  EXPECT_TRUE(ticks.empty());
  clock.Advance(1ms);
  EXPECT_EQ(ticks, std::vector<SteadyClock::duration>{1000ms});
  timer.SetInterval(-5);  // negative counts as 0
  EXPECT_EQ(timer.interval(), 0);
  clock.Advance(10s);
  EXPECT_EQ(ticks.size(), 1u);
  timer.Enable(false);
  EXPECT_FALSE(clock.pending());
}

// Start asks for the page's load, then enables the timer: the ticks keep time
// from the load, not from the enabling a little later.
TEST_F(ReloadTimerTest, EnabledFromAnEarlierMoment) {
  timer.Enable(false);
  timer.SetInterval(100);
  start = clock.Now();
  clock.Advance(700us);  // the load call
  timer.Enable(true, start);
  clock.Advance(300ms);
  EXPECT_EQ(ticks, (std::vector<SteadyClock::duration>{100ms, 200ms, 300ms}));
  // A moment in the future counts as now.
  timer.Enable(false);
  ticks.clear();
  start = clock.Now();
  timer.Enable(true, start + 50ms);
  clock.Advance(100ms);
  EXPECT_EQ(ticks, std::vector<SteadyClock::duration>{100ms});
}

}  // namespace
}  // namespace quill
