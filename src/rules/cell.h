#pragma once

// One cell of the map. Shared by the hex geometry (which reads q and r) and the match state.
struct Cell {
  int id = 0;     // position in MatchState::cells
  int q = 0;      // column of the address
  int r = 0;      // row of the address
  int owner = 0;  // seat 0 .. seats - 1
  int dice = 1;   // 1 .. Sim::MAX_DICE
};
