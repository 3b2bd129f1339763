#pragma once

#include <vector>

namespace portal {

struct LimitSettings {
  double report_burst = 10;      // match reports a token may send at once
  double report_per_second = 1;  // then this many a second
  int claims_per_window = 10;    // name claims per address; 0: no limit
  double claim_window = 600;     // in this many seconds
  int reports_per_day = 300;     // 0: no daily limit
};

// The throttles' arithmetic. Their state lives in the database, so that every instance on one
// PostgreSQL counts against the same allowance and a restart resets nothing; the store reads it
// under a lock, lets these functions decide and writes it back in the same transaction. Times
// come from the caller, so tests drive them with any clock.

// A player's burst of reports is kept as one number: the time at which the allowance is whole
// again (at or before now when it is). Each report moves it 1 / `report_per_second` seconds on,
// and a report that would move it further ahead of now than a whole burst is refused: a bucket
// of `report_burst` reports refilled at `report_per_second`, in one column. False (and
// `full_at` unchanged) when the burst is spent.
bool take_report(double& full_at, double now, const LimitSettings& limits);

// The times of the claims an address made within the window, oldest first. Drops the ones that
// fell out of it and counts this one, or refuses it (adding nothing) when the window is full.
bool take_claim(std::vector<double>& times, double now, const LimitSettings& limits);

}  // namespace portal
