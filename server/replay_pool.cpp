/*
 * Bounds what replays cost, with counted slots that block the asking thread and, for each player,
 * a debt of engine steps kept as a time. Each class guards its state with its own mutex, and the
 * job runs outside the lock. A caller asks allows before a replay and calls charge after it, so
 * replays of one player that overlap may all be let through.
 */
#include "replay_pool.h"

#include <algorithm>
#include <iterator>

namespace portal {

namespace {

constexpr double kBudgetSpan = 60.0;  // seconds of steps the bucket holds
// How often the buckets that have filled up again are forgotten, in charges.
constexpr std::size_t kChargesPerSweep = 4096;

}  // namespace

ReplayPool::ReplayPool(int threads, int queue)
    : threads_(std::max(1, threads)), queue_(std::max(0, queue)) {}

ReplayPool::Outcome ReplayPool::run(const std::function<void()>& job) {
  {
    std::unique_lock lock(mutex_);
    if (stopping_) return Outcome::stopping;
    if (running_ >= threads_) {
      if (waiting_ >= queue_) return Outcome::full;
      ++waiting_;
      turn_.wait(lock, [this] { return stopping_ || running_ < threads_; });
      --waiting_;
      if (stopping_) return Outcome::stopping;
    }
    ++running_;
  }
  // Gives the slot back even when the job throws; otherwise it would be lost for good.
  struct Release {
    ReplayPool& pool;
    ~Release() {
      {
        std::lock_guard lock(pool.mutex_);
        --pool.running_;
      }
      pool.turn_.notify_one();
    }
  } release{*this};
  job();
  return Outcome::done;
}

void ReplayPool::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  turn_.notify_all();
}

bool ReplayBudget::allows(std::int64_t player, double now) {
  std::lock_guard lock(mutex_);
  const auto found = full_at_.find(player);
  return found == full_at_.end() || found->second - now < kBudgetSpan;
}

void ReplayBudget::charge(std::int64_t player, int steps, double now) {
  if (steps <= 0 || !(steps_per_minute_ > 0)) return;
  std::lock_guard lock(mutex_);
  double& full_at = full_at_[player];
  // At 600 steps a minute, 300 steps move the time 30 seconds on.
  full_at = std::max(full_at, now) + steps * kBudgetSpan / steps_per_minute_;
  if (++charges_ % kChargesPerSweep == 0) {
    std::erase_if(full_at_, [now](const auto& entry) { return entry.second <= now; });
  }
}

}  // namespace portal
