#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace portal {

struct LimitSettings {
  double report_burst = 10;      // match reports a token may send at once
  double report_per_second = 1;  // then this many a second
  int claims_per_window = 10;    // name claims per address
  double claim_window = 600;     // in this many seconds
  int reports_per_day = 300;     // counted in the database, so a restart does not reset it
};

// In-memory throttles. Times come from the caller, so tests drive them with any clock.
class RateLimiter {
 public:
  explicit RateLimiter(LimitSettings settings = {}) : settings_(settings) {}

  bool take_report(std::int64_t player, double now);
  bool take_claim(const std::string& address, double now);
  const LimitSettings& settings() const { return settings_; }

 private:
  struct Bucket {
    double tokens = 0;
    double at = 0;
  };
  void prune(double now);

  LimitSettings settings_;
  std::mutex mutex_;
  std::unordered_map<std::int64_t, Bucket> reports_;
  std::unordered_map<std::string, std::deque<double>> claims_;
};

}  // namespace portal
