#include "rate_limiter.h"

#include <algorithm>

namespace portal {

bool take_report(ReportBucket& bucket, double now, const LimitSettings& limits) {
  double tokens = bucket.tokens;
  // Instances whose clocks disagree a little never make time run backwards for a bucket.
  const double at = std::max(bucket.at, now);
  if (now > bucket.at) {
    tokens = std::min(limits.report_burst, tokens + (now - bucket.at) * limits.report_per_second);
  }
  if (tokens < 1.0) return false;
  bucket = ReportBucket{tokens - 1.0, at};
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
