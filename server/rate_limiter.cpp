#include "rate_limiter.h"

#include <algorithm>

namespace portal {

namespace {
// Past this many remembered clients the maps are swept of everyone who is back at full allowance,
// so a flood of addresses cannot grow them without end.
constexpr size_t kSweepAbove = 50000;
}  // namespace

bool RateLimiter::take_report(std::int64_t player, double now) {
  std::lock_guard lock(mutex_);
  prune(now);
  auto [it, fresh] = reports_.try_emplace(player, Bucket{settings_.report_burst, now});
  Bucket& bucket = it->second;
  if (!fresh && now > bucket.at) {
    bucket.tokens = std::min(settings_.report_burst,
                             bucket.tokens + (now - bucket.at) * settings_.report_per_second);
    bucket.at = now;
  }
  if (bucket.tokens < 1.0) return false;
  bucket.tokens -= 1.0;
  return true;
}

bool RateLimiter::take_claim(const std::string& address, double now) {
  std::lock_guard lock(mutex_);
  prune(now);
  auto& times = claims_[address];
  while (!times.empty() && times.front() <= now - settings_.claim_window) times.pop_front();
  if (static_cast<int>(times.size()) >= settings_.claims_per_window) return false;
  times.push_back(now);
  return true;
}

void RateLimiter::prune(double now) {
  if (reports_.size() > kSweepAbove) {
    std::erase_if(reports_, [&](const auto& entry) {
      const Bucket& b = entry.second;
      return b.tokens + (now - b.at) * settings_.report_per_second >= settings_.report_burst;
    });
  }
  if (claims_.size() > kSweepAbove) {
    std::erase_if(claims_, [&](const auto& entry) {
      return entry.second.empty() || entry.second.back() <= now - settings_.claim_window;
    });
  }
}

}  // namespace portal
