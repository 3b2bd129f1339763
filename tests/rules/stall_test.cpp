#include <gtest/gtest.h>

#include "rules/sim.h"
#include "support/sim_internals.h"

namespace {

// Four cells in a row owned by seats 0, 1, 0, 1, one die each.
MatchState four_in_a_row() {
  return scene({{0, 0, 0, 1}, {1, 0, 1, 1}, {2, 0, 0, 1}, {3, 0, 1, 1}});
}

TEST(RepeatedTrade, FindsTwoNeighboursTradedByTwoSeats) {
  const MatchState s = four_in_a_row();
  struct Case {
    const char* why;
    std::vector<Flip> flips;
    int a, b;  // -1: none
  };
  const Case cases[] = {
      {"alternating captures", {{1, 0}, {0, 1}, {1, 0}, {0, 1}}, 1, 0},
      {"two of one cell, then two of the other", {{2, 0}, {2, 1}, {3, 0}, {3, 1}}, 2, 3},
      {"older flips of other cells do not count",
       {{3, 1}, {2, 0}, {3, 1}, {1, 0}, {0, 1}, {1, 0}, {0, 1}},
       1,
       0},
      {"all by one seat", {{1, 0}, {0, 0}, {1, 0}, {0, 0}}, -1, -1},
      {"one cell alone", {{1, 0}, {1, 1}, {1, 0}, {1, 1}}, -1, -1},
      {"three of one and one of the other", {{1, 0}, {1, 1}, {1, 0}, {0, 1}}, -1, -1},
      {"three flips", {{1, 0}, {0, 1}, {1, 0}}, -1, -1},
      {"no flips", {}, -1, -1},
      {"two cells that are not neighbours", {{0, 0}, {2, 1}, {0, 0}, {2, 1}}, -1, -1},
      {"three cells", {{1, 0}, {0, 1}, {2, 0}, {0, 1}}, -1, -1},
      {"a cell off the map", {{9, 0}, {1, 1}, {9, 0}, {1, 1}}, -1, -1},
      {"a negative cell", {{-1, 0}, {1, 1}, {-1, 0}, {1, 1}}, -1, -1},
      {"a negative cell as a third one", {{1, 0}, {-1, 1}, {1, 0}, {0, 1}}, -1, -1},
      {"taken back in the middle", {{1, 0}, {0, 1}, {0, 0}, {1, 1}}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto pair = Sim::repeated_trade(c.flips, s.adj);
    ASSERT_EQ(pair.has_value(), c.a >= 0);
    if (pair) {
      EXPECT_EQ(pair->a, c.a);
      EXPECT_EQ(pair->b, c.b);
    }
  }
}

TEST(AttacksElsewhere, CountsEveryLivingColourAndStrikesFromThePair) {
  MatchState s = four_in_a_row();
  EXPECT_FALSE(Sim::attacks_elsewhere(s, 1, 0));  // nobody can strike at all
  s.cells[2].dice = 8;                            // cell 2 can strike cell 3
  EXPECT_TRUE(Sim::attacks_elsewhere(s, 1, 0));
  s.cells[2].dice = 1;
  s.cells[3].dice = 2;  // seat 1, not on turn, can strike cell 2
  EXPECT_TRUE(Sim::attacks_elsewhere(s, 1, 0));
  EXPECT_FALSE(Sim::attacks_elsewhere(s, 2, 9));  // its only target is one of the pair
  s.cells[3].dice = 1;
  s.cells[1].dice = 3;  // a strike from the pair itself at a third cell counts
  EXPECT_TRUE(Sim::attacks_elsewhere(s, 1, 0));
  EXPECT_FALSE(Sim::attacks_elsewhere(s, 0, 2));
}

}  // namespace
