// Pacing to the display's refresh for the desktop platforms: at most one frame per refresh,
// waited for by the platform itself wherever presenting does not wait for the display (a window
// surface, a driver without a swap interval, or one that accepts the interval and ignores it).
#pragma once

#include <algorithm>
#include <chrono>

namespace media {

struct Pacing {
  using Clock = std::chrono::steady_clock;

  // Consecutive presents faster than half a refresh period that prove the driver is not
  // waiting for the display, whatever it said about the swap interval.
  static constexpr int kFastPresentsUntilSelfPaced = 3;

  Clock::duration period{};
  bool self_paced = false;
  int fast_presents = 0;
  Clock::time_point last_present{};
  Clock::time_point next_present{};

  void Start(Clock::duration refresh_period, bool waits_for_display)
  {
    period = refresh_period;
    self_paced = !waits_for_display;
    fast_presents = 0;
    last_present = next_present = Clock::now();
  }

  // One frame presented: unpaced (tool mode) at once and not counted; otherwise after
  // `wait(time_point)` has waited for its turn where the platform paces itself. `present(unpaced)`
  // presents. Both are taken as they are (functions, lambdas), never boxed: nothing allocated.
  template <typename Waiter, typename Presenter>
  void Present(bool unpaced, Waiter wait, Presenter present)
  {
    if (unpaced) {
      present(true);
      return;
    }
    wait(Due());
    present(false);
    Presented();
  }

  // Before presenting: when to present, for a platform that paces itself; now otherwise.
  Clock::time_point Due()
  {
    const Clock::time_point now = Clock::now();
    if (!self_paced)
      return now;
    const Clock::time_point due = next_present;
    next_present = std::max(next_present, now) + period;
    return due;
  }

  // After presenting.
  void Presented()
  {
    const Clock::time_point now = Clock::now();
    if (!self_paced) {
      const bool fast = now - last_present < period / 2;
      fast_presents = fast ? fast_presents + 1 : 0;
      if (fast_presents >= kFastPresentsUntilSelfPaced) {
        self_paced = true;
        next_present = now + period;
      }
    }
    last_present = now;
  }
};

}  // namespace media
