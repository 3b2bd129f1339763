/*
 * Checks the hex geometry against literal values: which six addresses touch a cell, where centres
 * lie, what box encloses a map and which cell a point falls in. Odd rows sit half a cell further
 * right, so the cases mix both parities and go below row zero.
 */
#include "rules/hex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using A = Hex::Address;

TEST(Hex, NeighboursFollowTheSlotOrderOfTheRowParity) {
  struct Case {
    int q, r;
    std::array<A, 6> want;
  };
  // Taking a smaller row as higher, the slots run right, upper right, upper left, left, lower
  // left, lower right. The shift of odd rows changes the columns: the upper right of (0, 0) is (0,
  // -1), but that of (0, 1) is (1, 0).
  const Case cases[] = {
      {0, 0, {{{1, 0}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}}}},
      {0, 1, {{{1, 1}, {1, 0}, {0, 0}, {-1, 1}, {0, 2}, {1, 2}}}},
      // Row -1 is odd in two's complement; row -2 is even.
      {3, -1, {{{4, -1}, {4, -2}, {3, -2}, {2, -1}, {3, 0}, {4, 0}}}},
      {3, -2, {{{4, -2}, {3, -3}, {2, -3}, {2, -2}, {2, -1}, {3, -1}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex::neighbors(c.q, c.r), c.want) << c.q << "," << c.r;
}

TEST(Hex, NeighbourRelationIsSymmetricInBothParities) {
  for (int r = -3; r <= 3; ++r) {
    for (int q = -3; q <= 3; ++q) {
      for (const A& n : Hex::neighbors(q, r)) {
        const auto back = Hex::neighbors(n.q, n.r);
        EXPECT_NE(std::find(back.begin(), back.end(), A{q, r}), back.end())
            << q << "," << r << " -> " << n.q << "," << n.r;
      }
    }
  }
}

TEST(Hex, NeighbouringCentresLieSqrt3Apart) {
  const double root3 = std::sqrt(3.0);
  EXPECT_NEAR(Hex::center(1, 0).x, 1.7320508, 1e-7);
  EXPECT_EQ(Hex::center(1, 0).y, 0.0);
  EXPECT_NEAR(Hex::center(0, 1).x, 0.8660254, 1e-7);
  EXPECT_EQ(Hex::center(0, 1).y, 1.5);
  EXPECT_NEAR(Hex::center(0, -1).x, root3 / 2, 1e-12);  // row -1 is shifted like row 1
  for (int r : {-2, -1, 0, 1}) {
    for (const A& n : Hex::neighbors(2, r)) {
      const Hex::Point a = Hex::center(2, r), b = Hex::center(n.q, n.r);
      EXPECT_NEAR(std::hypot(a.x - b.x, a.y - b.y), root3, 1e-12);
    }
  }
}

TEST(Hex, BoundsOfCentresAndOfNothing) {
  const std::vector<Cell> cells{{0, 0, 0, 0, 1}, {1, 2, 3, 0, 1}, {2, -1, 1, 0, 1}};
  // The shift sets both x limits: (-1, 1) lies at column -0.5 and (2, 3) at column 2.5, each times
  // sqrt(3).
  const Hex::Bounds b = Hex::bounds(cells);
  EXPECT_NEAR(b.min_x, -std::sqrt(3.0) / 2, 1e-12);
  EXPECT_NEAR(b.max_x, 2.5 * std::sqrt(3.0), 1e-12);
  EXPECT_EQ(b.min_y, 0.0);
  EXPECT_EQ(b.max_y, 4.5);

  // Without cells the box is inverted, minimum above maximum, so its width is -inf and must not be
  // used as a size.
  const Hex::Bounds none = Hex::bounds({});
  constexpr double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(none.min_x, inf);
  EXPECT_EQ(none.min_y, inf);
  EXPECT_EQ(none.max_x, -inf);
  EXPECT_EQ(none.max_y, -inf);
}

TEST(Hex, NearestFindsTheCellUnderAPoint) {
  // ids deliberately differ from positions: nearest answers the record's id.
  const std::vector<Cell> cells{{7, 0, 0, 0, 1}, {4, 1, 0, 0, 1}, {9, 0, 1, 0, 1}};
  const double edge = std::sqrt(1.02);  // edge * edge is exactly 1.02
  const double root3 = std::sqrt(3.0);
  struct Case {
    double x, y;
    int want;
  };
  // The limit applies to the squared distance and is strict. At the halfway point both squared
  // distances are 0.75, so only the order of the cells decides.
  const Case cases[] = {
      {0, 0, 7},
      {root3, 0, 4},
      {root3 / 2, 1.5, 9},
      {-edge, 0, -1},                      // exactly at the limit: outside
      {-std::nextafter(edge, 0.0), 0, 7},  // just inside
      {root3 / 2, 0, 7},                   // halfway between two centres: the earlier wins
      {0, -5, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex::nearest(cells, c.x, c.y), c.want) << c.x << "," << c.y;
  EXPECT_EQ(Hex::nearest({}, 0, 0), -1);
}

}  // namespace
