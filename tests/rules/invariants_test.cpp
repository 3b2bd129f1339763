// Every operation keeps a valid state valid, and odd requests are refused without harm.
#include <gtest/gtest.h>

#include "rules/ai.h"
#include "rules/map_steps.h"
#include "support/sim_internals.h"

namespace {

void expect_valid(const MatchState& s, const MapSteps::Adjacency& adj) {
  const int seats = static_cast<int>(s.players.size());
  for (const Cell& c : s.cells) {
    ASSERT_GE(c.owner, 0);
    ASSERT_LT(c.owner, seats);
    ASSERT_GE(c.dice, 1);
    ASSERT_LE(c.dice, Sim::MAX_DICE);
  }
  ASSERT_EQ(s.adj, adj);  // ids, addresses and adjacency never change
}

TEST(Invariants, RandomRequestsKeepEveryCellValid) {
  for (std::int64_t seed = 1; seed <= 6; ++seed) {
    MatchState s = Sim::create(
        {.size = Size::S, .player_count = 2 + static_cast<int>(seed % 4), .seed = seed});
    const MapSteps::Adjacency adj = s.adj;
    Generator pick = mulberry32(seed * 7919);
    const int n = static_cast<int>(s.cells.size());
    for (int step = 0; step < 3000; ++step) {
      // Ids a little outside the map on purpose.
      const int a = static_cast<int>(pick() * (n + 4)) - 2;
      const int b = static_cast<int>(pick() * (n + 4)) - 2;
      switch (static_cast<int>(pick() * 7)) {
        case 0:
          Sim::attack(s, a, b);
          break;
        case 1:
          Sim::place_point(s, a);
          break;
        case 2:
          Sim::place_points(s, a, b);
          break;
        case 3:
          Sim::take_point(s, a);
          break;
        case 4:
          Sim::advance(s);
          break;
        case 5:
          Ai::scatter(s, b);
          break;
        default:
          Ai::place_spoils(s, b);
          break;
      }
      expect_valid(s, adj);
      Sim::known(s, a < 0 ? 0 : a % n, b);
      Sim::list_attacks(s, b);
      Sim::spend_budget(s, b);
      const AiAction act = Ai::choose(s);
      if (act.type == AiAction::Type::attack) {
        ASSERT_TRUE(Sim::attack(s, act.from, act.to).has_value());
      }
    }
  }
}

TEST(Invariants, ScenariosWithSeatsTheyLackDoNotBreakAnything) {
  // from_parts checks nothing: owners beyond the seats, a turn beyond them, no generator.
  PartsSetup p;
  p.cells = cells_of({{0, 0, 0, 3}, {1, 0, 4, 2}, {2, 0, 1, 5}});
  p.player_count = 2;
  MatchState s = Sim::from_parts(p);
  EXPECT_EQ(Sim::census(s).counts, (std::vector<int>{1, 1}));
  s.turn = 7;
  EXPECT_EQ(Ai::choose(s).type, AiAction::Type::end);
  EXPECT_TRUE(Ai::place_spoils(s, 3).empty());
  EXPECT_TRUE(Ai::scatter(s, 3).empty());
  EXPECT_FALSE(Sim::attack(s, 0, 1).has_value());
  s.turn = 0;
  EXPECT_FALSE(Sim::attack(s, 0, 1).has_value());  // no generator
  EXPECT_TRUE(Sim::attacks_elsewhere(s, 9, 9));    // cell 0 can strike cell 1
  EXPECT_EQ(Sim::advance(s), 1);
  EXPECT_FALSE(Sim::known(MatchState{.fog = true}, 0, 0));
  EXPECT_EQ(Sim::advance(*std::make_unique<MatchState>()), 0);  // no seats at all
}

}  // namespace
