#pragma once
// What playing a proof again may cost the portal: a few replays at once, a short line of them
// waiting, and a budget of engine steps for each player.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace portal {

// At most `threads` replays run at once, each on the thread that asked for it, and at most
// `queue` more wait for their turn; any one past those is turned away at once. The HTTP layer's
// workers that wait here are then never more than threads + queue, so the rest of them stay free
// for the leaderboard, the history and the name claims.
class ReplayPool {
 public:
  ReplayPool(int threads, int queue);
  ReplayPool(const ReplayPool&) = delete;
  ReplayPool& operator=(const ReplayPool&) = delete;

  enum class Outcome { done, full, stopping };
  // Runs `job` once its turn comes; `full` at once when every slot and every place in the queue
  // is taken, `stopping` when the stop came before its turn (it did not run).
  Outcome run(const std::function<void()>& job);
  // From now on nothing new starts: the waiting ones and every later one get `stopping`; the
  // running ones finish.
  void stop();

  int threads() const { return threads_; }
  int queue() const { return queue_; }

 private:
  const int threads_;
  const int queue_;
  std::mutex mutex_;
  std::condition_variable turn_;
  int running_ = 0;
  int waiting_ = 0;
  bool stopping_ = false;
};

// Engine steps each player may have played again in a minute: a bucket that fills at
// `steps_per_minute` a minute and holds one minute of them. A replay is let through while the
// bucket is not empty and then pays what it took, so one costly proof may take it below zero,
// and its sender waits until the bucket has filled back up. Kept by each instance in memory:
// it guards this instance's cores.
class ReplayBudget {
 public:
  explicit ReplayBudget(double steps_per_minute) : steps_per_minute_(steps_per_minute) {}

  // Whether `player` may have a proof played now (at `now`, in seconds).
  bool allows(std::int64_t player, double now);
  // Charges `player` the steps a replay took.
  void charge(std::int64_t player, int steps, double now);

 private:
  // When each player's bucket is full again; a player whose bucket is full is not kept.
  std::unordered_map<std::int64_t, double> full_at_;
  double steps_per_minute_;
  std::mutex mutex_;
  std::size_t charges_ = 0;
};

// Tests only: each replay appends one line with its engine steps to `log`, and first waits for
// one byte from the FIFO `gate` when one is given. Either may be empty.
struct ReplayHooks {
  std::string log;
  std::string gate;
};

}  // namespace portal
