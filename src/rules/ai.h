#pragma once

#include <span>
#include <string>
#include <vector>

#include "rules/sim.h"

// A computer colour's next decision.
struct AiAction {
  std::string type = "end";  // "attack" or "end"
  int from = -1;             // only with "attack"
  int to = -1;               // only with "attack"
};

// The opponent policy: stateless decisions for the seat on turn. It sees the whole board whatever
// the fog, and changes the state only by placing dice.
class Ai {
 public:
  // The share of the two equally likely swings with which a strike captures: 0, 0.5 or 1.
  static double chance(int attack_dice, int defense_dice);
  // The next strike of the seat on turn, or "end".
  static AiAction choose(const MatchState& state);
  // The same decision for a caller that keeps the seat's strikers itself across the strikes of a
  // turn: `strikers` must hold, in id order, every cell of the seat on turn with two dice or more
  // that borders another seat's cell (cells of the seat with two dice or more that border none
  // may be listed too, they change nothing), and every cell must hold at least one die, as on
  // every board a match plays.
  static AiAction choose(const MatchState& state, std::span<const int> strikers);
  // Places up to `points` dice greedily on the seat's cells; one entry per die placed.
  static std::vector<int> place_spoils(MatchState& state, int points);
  // Places up to `points` dice at random, one draw per die, from `rand` or else the state's
  // generator; with neither it places nothing and returns an empty list.
  static std::vector<int> scatter(MatchState& state, int points, const Generator& rand = {});
};
