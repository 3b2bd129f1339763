/*
 * Keeps a simulated microsecond clock and runs callbacks against it inside the caller's own call.
 * Timers, frame calls and end-of-frame calls wait in separate maps but share one id counter, so
 * cancel can try an id in each map. frame moves the clock and works through the maps in turn;
 * advance repeats frame up to its target time, and flush leaves both the clock and the frame calls
 * alone.
 */
#include "clock/manual_scheduler.h"

#include <cmath>
#include <limits>

namespace clk {

namespace {
std::int64_t to_us(double seconds) {
  // Written as a negation so that NaN gives 0 too; 1/60 s rounds to 16667 us.
  if (!(seconds > 0)) return 0;
  return static_cast<std::int64_t>(std::llround(seconds * 1e6));
}
}  // namespace

ManualScheduler::ManualScheduler(std::int64_t unix_ms_at_start)
    : unix_start_ms_(unix_ms_at_start) {}

TimerId ManualScheduler::after(double seconds, std::function<void()> fn) {
  TimerId id = next_id_++;
  timers_.emplace(id, Timer{now_us_ + to_us(seconds), order_++, std::move(fn)});
  return id;
}

TimerId ManualScheduler::next_frame(std::function<void(double)> fn) {
  TimerId id = next_id_++;
  frames_.emplace(id, std::move(fn));
  return id;
}

TimerId ManualScheduler::end_of_frame(std::function<void()> fn) {
  TimerId id = next_id_++;
  ends_.emplace(id, std::move(fn));
  return id;
}

void ManualScheduler::cancel(TimerId id) {
  timers_.erase(id);
  frames_.erase(id);
  running_frames_.erase(id);
  ends_.erase(id);
}

void ManualScheduler::run_due_timers() {
  for (;;) {
    auto best = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->second.due_us > now_us_) continue;
      if (best == timers_.end() || it->second.due_us < best->second.due_us ||
          (it->second.due_us == best->second.due_us && it->second.order < best->second.order))
        best = it;
    }
    if (best == timers_.end()) return;
    // Moved out and erased before the call, so the callback may cancel or set timers; the search
    // then starts over and also finds a new timer of delay 0.
    auto fn = std::move(best->second.fn);
    timers_.erase(best);
    fn();
  }
}

void ManualScheduler::run_end_of_frame() {
  detail::drain(ends_);
}

void ManualScheduler::frame(double dt) {
  now_us_ += to_us(dt);
  run_due_timers();
  // Calls asked for during this frame wait for the next one; a call cancelled by an earlier
  // one of this frame does not run.
  running_frames_ = std::move(frames_);
  frames_.clear();
  detail::drain(running_frames_, dt);
  run_end_of_frame();
}

void ManualScheduler::advance(double seconds, double dt) {
  std::int64_t target = now_us_ + to_us(seconds);
  // At least 1 us, or a dt of 0 would never reach the target.
  std::int64_t step = std::max<std::int64_t>(1, to_us(dt));
  while (now_us_ < target) {
    std::int64_t d = std::min(step, target - now_us_);
    frame(static_cast<double>(d) / 1e6);
  }
}

void ManualScheduler::flush() {
  run_due_timers();
  run_end_of_frame();
}

}  // namespace clk
