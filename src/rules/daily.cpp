/*
 * Turns a moment into a UTC day number, and a day number into a weekday, a date text, a map seed
 * and a match setup. Everything is computed from the day alone with no shared state, so the same
 * day gives the same setup wherever it is asked. The two calendar helpers are inverses, and the
 * date parser relies on that to reject dates that don't exist.
 */
#include "rules/daily.h"

#include <cmath>
#include <cstdio>

#include "rules/fnv1a.h"

namespace {

// Days since 1970-01-01 from a proleptic Gregorian date, and back (the era arithmetic of 400
// years, 146,097 days each).
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  // January and February count to the year before, so a leap day comes last in its year: 1 March
  // has doy 0, 29 February has 365.
  y -= m <= 2;
  // Division truncates toward zero; the shift by 399 makes it round down for negative years,
  // keeping yoe in 0 .. 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  std::int64_t y;
  int m, d;
};

Civil civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = int(doy - (153 * mp + 2) / 5 + 1);
  const int m = int(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2), m, d};
}

}  // namespace

std::int64_t daily_day_of(double unix_seconds) {
  // Floor, not a plain cast: one second before the epoch belongs to day -1, while a cast would
  // give 0.
  return static_cast<std::int64_t>(std::floor(unix_seconds / double(DAILY_SECONDS)));
}

// The second modulo lifts negative remainders: day -4 gives -1, then 6, a Sunday.
int daily_weekday(std::int64_t day) {
  // 1970-01-01 was a Thursday.
  return int(((day + 3) % 7 + 7) % 7);
}

std::string daily_date(std::int64_t day) {
  const Civil c = civil_from_days(day);
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d", static_cast<long long>(c.y), c.m, c.d);
  return text;
}

std::optional<std::int64_t> daily_parse_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  const std::size_t starts[3] = {0, 5, 8};
  const std::size_t lengths[3] = {4, 2, 2};
  for (int i = 0; i < 3; ++i) {
    for (std::size_t k = 0; k < lengths[i]; ++k) {
      const char c = text[starts[i] + k];
      if (c < '0' || c > '9') return std::nullopt;
      parts[i] = parts[i] * 10 + (c - '0');
    }
  }
  if (parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[2] > 31) return std::nullopt;
  const std::int64_t day = days_from_civil(parts[0], parts[1], parts[2]);
  // 2023-02-30 would land in March: only a date that reads back the same is one.
  if (daily_date(day) != text) return std::nullopt;
  return day;
}

std::int64_t daily_map_seed(std::int64_t day) {
  Fnv1a h;
  h.add(0x7461726476656cll);  // the game's name, so a day's seed is no small number
  h.add(day);
  const std::uint64_t v = h.value();
  // Folds the high half into the low one, so all 64 bits count in a seed of 32.
  return static_cast<std::int64_t>((v ^ (v >> 32)) & 0xFFFFFFFFull);
}

MatchSetup daily_setup(std::int64_t day) {
  const DailyRow& row = DAILY_WEEK[std::size_t(daily_weekday(day))];
  MatchSetup setup;
  setup.size = row.size;
  setup.player_count = row.colours;
  setup.humans = 1;
  setup.difficulty = row.character;
  setup.level = row.level;
  setup.fog = row.fog;
  setup.symmetry = row.symmetry;
  setup.seed = daily_map_seed(day);
  setup.first_turn = row.first_turn;
  return setup;
}
