// The viewer's cursor on the longest of a dozen matches on the largest map with five colours,
// the human's seat played by the opponent policy in every third round and declining every stall
// offer (longer than any match of the flow's soak): a step back, a jump to a random round and a
// step forward from random moments, each timed, and their 95th percentiles printed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "app/replay_cursor.h"
#include "support/long_match.h"

namespace {

MatchRecord played(std::int64_t seed) {
  return test_support::long_match(seed, 1500);
}

double p95(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return ms[std::size_t(double(ms.size() - 1) * 0.95)];
}

template <typename F>
double timed(F f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
  MatchRecord longest;
  int most = -1;
  for (std::int64_t seed = 1; seed <= 12; ++seed) {
    MatchRecord r = played(seed);
    if (int(r.actions.size()) > most) {
      most = int(r.actions.size());
      longest = std::move(r);
    }
  }
  double opened = 0;
  std::optional<ReplayCursor> cursor;
  opened = timed([&] { cursor.emplace(longest); });
  std::printf(
      "replay: XXL, 5 colours, seed %lld: %d decisions, %d moments, %d rounds; first play %.1f "
      "ms\n",
      static_cast<long long>(longest.setup.seed), most, cursor->size(), cursor->last_round(),
      opened);
  std::mt19937 rng(7);
  constexpr int SAMPLES = 400;
  std::vector<double> back, jump, forward;
  for (int i = 0; i < SAMPLES; ++i) {
    cursor->seek(1 + int(rng() % unsigned(cursor->size() - 1)));
    back.push_back(timed([&] { cursor->back(); }));
    cursor->seek(int(rng() % unsigned(cursor->size())));
    const int round = 1 + int(rng() % unsigned(cursor->last_round()));
    jump.push_back(timed([&] { cursor->to_round(round); }));
    cursor->seek(int(rng() % unsigned(cursor->size() - 1)));
    forward.push_back(timed([&] { cursor->forward(); }));
  }
  std::printf(
      "replay: p95 over %d each: step back %.3f ms, jump to a round %.3f ms, step forward %.3f ms "
      "(limit 50 ms)\n",
      SAMPLES, p95(back), p95(jump), p95(forward));
  return p95(back) <= 50 && p95(jump) <= 50 && p95(forward) <= 50 ? 0 : 1;
}
