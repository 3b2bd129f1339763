#pragma once
// Small maps for the board's tests: a rectangle of cells whose owners and dice come from
// functions of the column and the row.
#include "rules/sim.h"

namespace board_test {

inline MatchState grid(int cols, int rows, auto owner, auto dice, bool fog = false,
                       int players = 2) {
  PartsSetup ps;
  for (int r = 0; r < rows; ++r)
    for (int q = 0; q < cols; ++q) ps.cells.push_back({0, q, r, owner(q, r), dice(q, r)});
  ps.player_count = players;
  ps.fog = fog;
  return Sim::from_parts(ps);
}

inline MatchState single_cell(int dice = 3) {
  PartsSetup ps;
  ps.cells.push_back({0, 0, 0, 0, dice});
  ps.player_count = 2;
  return Sim::from_parts(ps);
}

}  // namespace board_test
