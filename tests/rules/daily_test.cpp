// The map of the day's table and dates, and the play seed: the same map under any play seed,
// other dice under another one, and nothing changed without one.
#include "rules/daily.h"

#include <gtest/gtest.h>

#include <set>

#include "rules/match.h"
#include "rules/proof.h"
#include "rules/replay.h"

namespace {

TEST(DailyDates, ReadAndWritten) {
  struct Case {
    std::int64_t day;
    const char* date;
    int weekday;
  };
  const Case cases[] = {
      {0, "1970-01-01", 3},     {-1, "1969-12-31", 2},    {19782, "2024-02-29", 3},
      {20836, "2027-01-18", 0}, {20842, "2027-01-24", 6}, {10957, "2000-01-01", 5},
      {11016, "2000-02-29", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(daily_date(c.day), c.date) << c.day;
    EXPECT_EQ(daily_parse_date(c.date), c.day) << c.date;
    EXPECT_EQ(daily_weekday(c.day), c.weekday) << c.date;
  }
  for (const char* bad : {"2023-02-29", "1900-02-29", "2027-13-01", "2027-00-10", "2027-01-32",
                          "2027-1-18", "20270118", "2027-01-18x", "2027/01/18", "", "+027-01-18"})
    EXPECT_EQ(daily_parse_date(bad), std::nullopt) << bad;
}

TEST(DailyDates, TheDayTurnsAtMidnightUtc) {
  const double monday = 20836.0 * DAILY_SECONDS;
  EXPECT_EQ(daily_day_of(monday - 1), 20835);
  EXPECT_EQ(daily_day_of(monday - 0.001), 20835);
  EXPECT_EQ(daily_day_of(monday), 20836);
  EXPECT_EQ(daily_day_of(monday + DAILY_SECONDS - 1), 20836);
  EXPECT_EQ(daily_day_of(-0.5), -1);
}

TEST(DailyWeek, GrowsHarderAndLargerTowardsItsEnd) {
  for (std::size_t i = 1; i < DAILY_WEEK.size(); ++i) {
    EXPECT_GE(int(DAILY_WEEK[i].size), int(DAILY_WEEK[i - 1].size)) << i;
    EXPECT_GE(int(DAILY_WEEK[i].level), int(DAILY_WEEK[i - 1].level)) << i;
    EXPECT_GE(DAILY_WEEK[i].colours, DAILY_WEEK[i - 1].colours) << i;
  }
  EXPECT_EQ(DAILY_WEEK.front().level, Level::easy);
  EXPECT_EQ(DAILY_WEEK.back().level, Level::hard);
  // Every day's setup is one the portal rates: the game's sizes and levels, a symmetric map
  // only for a duel, the first mover among the colours.
  for (std::int64_t day = 20836; day < 20836 + 7; ++day) {
    const MatchSetup setup = daily_setup(day);
    EXPECT_TRUE(proof_setup_valid(setup)) << daily_date(day);
    EXPECT_EQ(setup.humans, 1);
    EXPECT_FALSE(setup.play_seed);
  }
}

TEST(DailyWeek, EachDayItsOwnMap) {
  std::set<std::int64_t> seeds;
  for (std::int64_t day = 20000; day < 21000; ++day) {
    const std::int64_t seed = daily_map_seed(day);
    EXPECT_GE(seed, 0);
    EXPECT_LE(seed, 0xFFFFFFFFll);
    EXPECT_EQ(daily_setup(day).seed, seed);
    seeds.insert(seed);
  }
  EXPECT_EQ(seeds.size(), 1000u);
}

std::vector<double> draws(MatchState& state, int n) {
  std::vector<double> out;
  for (int i = 0; i < n; ++i) out.push_back(state.rand());
  return out;
}

TEST(PlaySeed, SameMapOtherDice) {
  const MatchSetup plain = daily_setup(20840);
  MatchSetup one = plain, other = plain;
  one.play_seed = 7;
  other.play_seed = 8;
  MatchState a = Sim::create(plain), b = Sim::create(one), c = Sim::create(other);
  ASSERT_EQ(a.cells.size(), b.cells.size());
  for (std::size_t i = 0; i < a.cells.size(); ++i) {
    EXPECT_EQ(a.cells[i].owner, b.cells[i].owner);
    EXPECT_EQ(a.cells[i].dice, b.cells[i].dice);
    EXPECT_EQ(a.cells[i].owner, c.cells[i].owner);
    EXPECT_EQ(a.cells[i].dice, c.cells[i].dice);
  }
  const std::vector<double> da = draws(a, 8), db = draws(b, 8), dc = draws(c, 8);
  EXPECT_NE(da, db);
  EXPECT_NE(db, dc);
  // The play seed is where the sequence starts: the seed's own generator, from its first draw.
  Generator fresh = mulberry32(7);
  for (double d : db) EXPECT_EQ(d, fresh());
  // Only the low 32 bits count, as for the map seed.
  MatchSetup wide = plain;
  wide.play_seed = 7 + (1ll << 32);
  MatchState w = Sim::create(wide), narrow = Sim::create(one);
  EXPECT_EQ(draws(w, 8), draws(narrow, 8));
}

TEST(PlaySeed, AMatchWithOneIsPlayedAgainAlikeAndHasNoProof) {
  MatchSetup setup = daily_setup(20836);
  setup.play_seed = 123456789;
  MatchRecord record{setup,
                     {{RecordedAction::Kind::act, HumanAction::request_end(), 0},
                      {RecordedAction::Kind::act, HumanAction::request_end(), 0}}};
  const ReplayEnd first = Replay::play(record);
  const ReplayEnd again = Replay::play(record);
  EXPECT_EQ(first.journal, again.journal);
  EXPECT_EQ(first.steps, again.steps);
  EXPECT_GT(first.steps, 0);
  record.setup.play_seed = 987654321;
  const ReplayEnd other = Replay::play(record);
  EXPECT_NE(first.journal, other.journal);
  // A proof cannot carry the play seed: such a match is the portal's own.
  EXPECT_EQ(proof_of(record), std::nullopt);
  EXPECT_FALSE(proof_setup_valid(record.setup));
  record.setup.play_seed.reset();
  EXPECT_TRUE(proof_of(record).has_value());
}

}  // namespace
