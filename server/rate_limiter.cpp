#include "rate_limiter.h"

#include <algorithm>

namespace portal {

bool take_report(double& full_at, double now, const LimitSettings& limits) {
  const double interval = 1.0 / limits.report_per_second;
  // Instances whose clocks disagree a little never make time run backwards for a player.
  const double from = std::max(full_at, now);
  if (from - now > (limits.report_burst - 1.0) * interval) return false;
  full_at = from + interval;
  return true;
}

bool take_claim(std::vector<double>& times, double now, const LimitSettings& limits) {
  const double horizon = now - limits.claim_window;
  std::erase_if(times, [&](double at) { return at <= horizon; });
  if (static_cast<int>(times.size()) >= limits.claims_per_window) return false;
  times.push_back(now);
  return true;
}

}  // namespace portal
