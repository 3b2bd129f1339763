#pragma once

#include <span>

namespace portal {

// One player's standing on the Glicko-2 scale as shown to people (rating around 1500, deviation
// in rating points), plus the volatility.
struct Standing {
  double rating = 1500.0;
  double deviation = 350.0;
  double volatility = 0.06;
};

// One game of the rating period: the opponent's rating and deviation, and the score (1 win,
// 0 loss, 0.5 draw).
struct Outcome {
  double opponent_rating = 1500.0;
  double opponent_deviation = 350.0;
  double score = 0.0;
};

// Glickman's Glicko-2 update of one player over one rating period. `tau` bounds how fast the
// volatility may move. With no games the deviation grows as for an idle period.
Standing glicko2_update(const Standing& player, std::span<const Outcome> games, double tau = 0.5);

}  // namespace portal
