#pragma once

#include <array>
#include <span>

#include "rules/cell.h"

// Geometry of the board: pointy-top hexagons in rows, odd rows shifted right by half a cell.
// The board unit is the circumradius; horizontal neighbours are sqrt(3) apart, rows 1.5 apart.
class Hex {
 public:
  struct Address {
    int q = 0;
    int r = 0;
    friend bool operator==(const Address&, const Address&) = default;
  };
  struct Point {
    double x = 0;
    double y = 0;
  };
  struct Bounds {
    double min_x = 0;
    double min_y = 0;
    double max_x = 0;
    double max_y = 0;
  };

  // Direction offsets (dq, dr) by row parity. Their order is the order of every neighbour list
  // in the game, and so of cell ids and grown territories: never reorder them.
  static constexpr std::array<Address, 6> EVEN = {
      {{1, 0}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}}};
  static constexpr std::array<Address, 6> ODD = {
      {{1, 0}, {1, -1}, {0, -1}, {-1, 0}, {0, 1}, {1, 1}}};

  // Row parity is the lowest bit of r in two's complement: row -1 is odd.
  static constexpr int parity(int r) { return r & 1; }

  // The six surrounding addresses in slot order, unfiltered (may lie off the map).
  static std::array<Address, 6> neighbors(int q, int r) {
    const auto& table = parity(r) ? ODD : EVEN;
    std::array<Address, 6> out;
    for (int slot = 0; slot < 6; ++slot) out[slot] = {q + table[slot].q, r + table[slot].r};
    return out;
  }
  // Centre of the cell in board units; (0, 0) is at the origin, y grows downward.
  static Point center(int q, int r);
  // Extremes of the cells' centres; an empty list gives +inf minima and -inf maxima.
  static Bounds bounds(std::span<const Cell> cells);
  // The id of the cell whose centre lies nearest to (x, y) at a squared distance below 1.02,
  // the earlier cell winning ties; -1 when none is that near.
  static int nearest(std::span<const Cell> cells, double x, double y);
};
