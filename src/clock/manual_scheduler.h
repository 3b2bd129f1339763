#pragma once
// A scheduler whose clock moves only when a test says so.
#include <map>
#include <vector>

#include "clock/scheduler.h"

namespace clk {

class ManualScheduler final : public Scheduler {
 public:
  explicit ManualScheduler(std::int64_t unix_ms_at_start = 1767225600000);  // 2026-01-01

  std::int64_t now_ms() const override { return now_us_ / 1000; }
  std::int64_t unix_ms() const override { return unix_start_ms_ + now_us_ / 1000; }
  TimerId after(double seconds, std::function<void()> fn) override;
  TimerId next_frame(std::function<void(double dt)> fn) override;
  TimerId end_of_frame(std::function<void()> fn) override;
  void cancel(TimerId id) override;

  // One frame of `dt` seconds: the clock moves on, due timers fire in due order (ties in the
  // order they were set), then the frame calls asked for before this frame, then the
  // end-of-frame calls (also those queued by the calls before them).
  void frame(double dt = 1.0 / 60.0);
  // Frames of `dt` until `seconds` have passed (the last one shortened to land exactly).
  void advance(double seconds, double dt = 1.0 / 60.0);
  // Runs due timers (delay 0 included) and end-of-frame calls without moving the clock.
  void flush();
  void set_unix_ms(std::int64_t ms) { unix_start_ms_ = ms - now_us_ / 1000; }

  std::size_t pending_timers() const { return timers_.size(); }
  std::size_t pending_frames() const { return frames_.size(); }
  std::size_t pending_end_of_frame() const { return ends_.size(); }
  bool idle() const { return timers_.empty() && frames_.empty() && ends_.empty(); }

 private:
  struct Timer {
    std::int64_t due_us;
    std::uint64_t order;
    std::function<void()> fn;
  };
  void run_due_timers();
  void run_end_of_frame();

  std::int64_t now_us_ = 0;
  std::int64_t unix_start_ms_;
  TimerId next_id_ = 1;
  std::uint64_t order_ = 0;
  std::map<TimerId, Timer> timers_;
  std::map<TimerId, std::function<void(double)>> frames_;
  std::map<TimerId, std::function<void(double)>> running_frames_;
  std::map<TimerId, std::function<void()>> ends_;
};

}  // namespace clk
