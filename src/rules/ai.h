#pragma once

#include <span>
#include <vector>

#include "rules/sim.h"
#include "rules/turn.h"

// A computer colour's next decision.
struct AiAction {
  enum class Type { attack, end };
  Type type = Type::end;
  int from = -1;  // only with an attack
  int to = -1;    // only with an attack

  bool operator==(const AiAction&) const = default;
};

// The opponent policy: stateless decisions for the seat on turn. It sees the whole board whatever
// the fog, and changes the state only by placing dice.
class Ai {
 public:
  // The share of the two equally likely swings with which a strike captures: 0, 0.5 or 1.
  static double chance(int attack_dice, int defense_dice);
  // What a character makes of a strike: fixed for a seat, so a caller that asks before every
  // strike of a turn reads it once at the turn's start.
  struct Policy {
    int least_lead = 2;  // the first pass's least lead in dice
    bool chips = true;   // whether the sure chip is tried when nothing else is
  };
  static Policy policy(const MatchState& state);

  // The next strike of the seat on turn, or the end of its turn.
  static AiAction choose(const MatchState& state);
  // The same decision for a caller that keeps the seat's strikers itself across the strikes of a
  // turn: `strikers` must hold, in id order, every cell of the seat on turn with two dice or more
  // that borders another seat's cell (cells of the seat with two dice or more that border none
  // may be listed too, they change nothing), and every cell must hold one to MAX_DICE dice, as
  // on every board a match plays.
  static AiAction choose(const MatchState& state, std::span<const int> strikers);
  // The same from strikers kept across the turn with their best strikes, and the seat's policy
  // read beforehand (policy() of the same state's seat).
  static AiAction choose(const MatchState& state, const Strikers& strikers, const Policy& policy);
  // Places up to `points` dice greedily on the seat's cells; one entry per die placed.
  static std::vector<int> place_spoils(MatchState& state, int points);
  // The same placing, for a caller that needs only how many dice went down.
  static int spread_spoils(MatchState& state, int points);
  // The same from the seat's cells as the tally keeps them, for boards a match makes (every cell
  // holds one to MAX_DICE dice).
  static int spread_spoils(MatchState& state, int points, const Tally& tally);
  // Places up to `points` dice at random, one draw per die, from `rand` or else the state's
  // generator; with neither it places nothing and returns an empty list.
  static std::vector<int> scatter(MatchState& state, int points, const Generator& rand = {});
};
