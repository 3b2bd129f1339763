/*
 * Places hexagon centres on the plane and answers two questions from them by walking the cells:
 * how far the centres reach, and which cell a point belongs to.
 */
#include "rules/hex.h"

#include <algorithm>
#include <cmath>
#include <limits>

Hex::Point Hex::center(int q, int r) {
  return {std::sqrt(3.0) * (q + 0.5 * parity(r)), 1.5 * r};
}

Hex::Bounds Hex::bounds(std::span<const Cell> cells) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  Bounds b{inf, inf, -inf, -inf};
  for (const Cell& c : cells) {
    const Point p = center(c.q, c.r);
    b.min_x = std::min(b.min_x, p.x);
    b.min_y = std::min(b.min_y, p.y);
    b.max_x = std::max(b.max_x, p.x);
    b.max_y = std::max(b.max_y, p.y);
  }
  return b;
}

int Hex::nearest(std::span<const Cell> cells, double x, double y) {
  int best = -1;
  // A hexagon's corners lie at distance 1, so points on its rim still hit, with a sliver of
  // tolerance beyond.
  double best_d2 = 1.02;
  for (const Cell& c : cells) {
    const Point p = center(c.q, c.r);
    const double dx = p.x - x;
    const double dy = p.y - y;
    const double d2 = dx * dx + dy * dy;
    if (d2 < best_d2) {
      best_d2 = d2;
      best = c.id;
    }
  }
  return best;
}
