#pragma once
// The one source of time for everything that waits: computer turns, banners, holds, later
// tones, refits. The game runs on QtScheduler; tests drive ManualScheduler by hand, so a
// 0.34 s pause or a 500 ms hold is exact and takes no real time.
#include <cstdint>
#include <functional>

namespace clk {

using TimerId = std::uint64_t;  // 0 is never a valid id

class Scheduler {
 public:
  virtual ~Scheduler() = default;

  // Milliseconds since the program (or the manual clock) started.
  virtual std::int64_t now_ms() const = 0;
  // Wall-clock Unix time.
  virtual std::int64_t unix_ms() const = 0;
  std::int64_t unix_time() const { return unix_ms() / 1000; }

  // Calls fn once, `seconds` from now (0 or less: at the next turn of the event loop).
  virtual TimerId after(double seconds, std::function<void()> fn) = 0;
  // Calls fn once at the next frame with that frame's duration in seconds. Frames only run
  // while someone has asked for one, so an idle game spins no timer.
  virtual TimerId next_frame(std::function<void(double dt)> fn) = 0;
  // Calls fn once after the current frame's work (after input handling, timers and frame calls).
  virtual TimerId end_of_frame(std::function<void()> fn) = 0;
  // Forgets a pending call; unknown or already fired ids are ignored.
  virtual void cancel(TimerId id) = 0;
};

namespace detail {
// Runs and removes the calls of `calls` one by one, oldest id first. A call may cancel a later one
// (it is then gone from the map) or queue new ones (they run too, in id order).
template <class Calls, class... Args>
void drain(Calls& calls, Args... args) {
  while (!calls.empty()) {
    auto it = calls.begin();
    auto fn = std::move(it->second);
    calls.erase(it);
    fn(args...);
  }
}
}  // namespace detail

}  // namespace clk
