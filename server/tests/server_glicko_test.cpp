#include <gtest/gtest.h>

#include "glicko.h"
#include "store.h"

namespace {

using portal::glicko2_update;
using portal::Outcome;
using portal::Standing;

// The worked example of Glickman's own description of Glicko-2.
TEST(Glicko2, MatchesThePublishedExample) {
  const Standing player{1500.0, 200.0, 0.06};
  const Outcome games[] = {{1400.0, 30.0, 1.0}, {1550.0, 100.0, 0.0}, {1700.0, 300.0, 0.0}};
  const Standing after = glicko2_update(player, games, 0.5);
  EXPECT_NEAR(after.rating, 1464.06, 0.01);
  EXPECT_NEAR(after.deviation, 151.52, 0.01);
  EXPECT_NEAR(after.volatility, 0.05999, 0.00001);
}

TEST(Glicko2, AnIdlePeriodOnlyWidensTheDeviation) {
  const Standing player{1500.0, 200.0, 0.06};
  const Standing after = glicko2_update(player, {}, 0.5);
  EXPECT_DOUBLE_EQ(after.rating, 1500.0);
  EXPECT_NEAR(after.deviation, 200.2714, 0.001);
  EXPECT_DOUBLE_EQ(after.volatility, 0.06);
}

// A new player against each computer level: a win raises, a loss lowers, and the harder the
// computer the more a win is worth and the less a loss costs.
TEST(Glicko2, ComputerLevelsAreOrderedAnchors) {
  const Standing fresh{portal::kNewPlayerRating, 350.0, 0.06};
  double previous_gain = 0.0;
  double previous_cost = 1e9;
  for (const char* level : {"easy", "medium", "hard"}) {
    const portal::Anchor anchor = portal::computer_anchor("2.2", level);
    const Outcome win{anchor.rating, anchor.deviation, 1.0};
    const Outcome loss{anchor.rating, anchor.deviation, 0.0};
    const double gain = glicko2_update(fresh, std::span(&win, 1)).rating - fresh.rating;
    const double cost = fresh.rating - glicko2_update(fresh, std::span(&loss, 1)).rating;
    EXPECT_GT(gain, previous_gain) << level;
    EXPECT_LT(cost, previous_cost) << level;
    EXPECT_GT(cost, 0.0) << level;
    previous_gain = gain;
    previous_cost = cost;
  }
  // An unknown release is rated against the newest anchors rather than refused.
  EXPECT_EQ(portal::computer_anchor("9.9", "hard").rating,
            portal::computer_anchor("2.2", "hard").rating);
}

}  // namespace
