/*
 * Checks how maps get their shape, from the connected-part search and the mirror up to whole plain
 * and symmetric maps. Scripted draws fix how many random numbers a shape takes and what it keeps
 * at the threshold; seeded generators then check general properties over many maps. Cell order
 * matters throughout, because a cell's place in the list comes from the search or, in the
 * fallback, from the grid.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "rules/map_steps.h"
#include "rules/sim.h"
#include "rules/vocabulary.h"
#include "support/sim_internals.h"

namespace {

using A = Hex::Address;
using Pairs = MapSteps::Pairs;

// Both the parse and the lookup are dereferenced unchecked, so the key must be one of the known
// size names.
const MapSize& size_named(const char* key) {
  return *Sim::size_of(Vocabulary::parse<Size>(key).value());
}

Pairs addresses(const std::vector<Cell>& cells) {
  Pairs out;
  for (const Cell& c : cells) out.push_back({c.q, c.r});
  return out;
}

// Column position in cell widths, with odd rows half a cell to the right. Halves are exact in a
// double, so comparing the result with == or < is sound.
double column_x(int q, int r) {
  return q + 0.5 * Hex::parity(r);
}

// From (0, 0) the neighbours are pushed in slot order, (1, 0) first and (0, 1) last. The last one
// in is the first one out, so (0, 1) comes second in the result.
TEST(LargestComponent, VisitsTheLastPushedNeighbourFirst) {
  EXPECT_EQ(MapSteps::_largest_component({{0, 0}, {1, 0}, {0, 1}}),
            (Pairs{{0, 0}, {0, 1}, {1, 0}}));
}

// Only a strictly larger part replaces the one already held. In a tie of two against two, the part
// of (5, 0) stays because it was met first, although (0, 0) has the lower column.
TEST(LargestComponent, KeepsTheFirstOfEquallyLargeParts) {
  struct Case {
    const char* why;
    Pairs in, want;
  };
  const Case cases[] = {
      {"equal parts: the one holding the earlier address",
       {{5, 0}, {0, 0}, {6, 0}, {1, 0}},
       {{5, 0}, {6, 0}}},
      {"a strictly larger later part wins",
       {{5, 0}, {0, 0}, {6, 0}, {1, 0}, {2, 0}},
       {{0, 0}, {1, 0}, {2, 0}}},
      {"nothing in, nothing out", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(MapSteps::_largest_component(c.in), c.want) << c.why;
}

TEST(Rectangle, RowByRowAscendingColumns) {
  const std::vector<Cell> cells = MapSteps::_rectangle(3, 2);
  const Pairs want{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
  EXPECT_EQ(addresses(cells), want);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(cells[i].id, i);
    EXPECT_EQ(cells[i].owner, 0);
    EXPECT_EQ(cells[i].dice, 1);
  }
}

TEST(Mirror, MapsColumnsAcrossTheAxis) {
  struct Case {
    int q, r, axis, want;
  };
  // The results follow 2 * axis - q, less one in an odd row: column 0 about axis 3 goes to 6 in
  // row 0 and to 5 in row 1. Row -1 counts as odd, so 4 about axis 4 goes to 3.
  const Case cases[] = {{0, 0, 3, 6}, {2, 0, 3, 4}, {0, 1, 3, 5}, {2, 1, 3, 3}, {4, -1, 4, 3}};
  for (const Case& c : cases) EXPECT_EQ(MapSteps::_mirror_q(c.q, c.r, c.axis), c.want);
}

TEST(PlainShape, OneDrawPerGridPositionPerAttempt) {
  // Every draw high: the whole grid is kept in the first attempt, numbered by the search.
  Scripted high({}, 0.99);
  // Size "S" has 7 columns and 10 rows, hence 70 draws in a single attempt. The number of draws is
  // part of the result: one more or fewer would shift everything drawn later from the same
  // generator.
  const std::vector<Cell> full = MapSteps::_blob(size_named("S"), high.gen());
  EXPECT_EQ(high.count(), 70);
  EXPECT_EQ(full.size(), 70u);
  EXPECT_EQ(addresses(full), MapSteps::_largest_component(addresses(MapSteps::_rectangle(7, 10))));

  // Every draw zero: nothing is kept, all 40 attempts fail, the map is the rectangle in row order.
  Scripted zero({}, 0.0);
  const std::vector<Cell> fallback = MapSteps::_blob(size_named("S"), zero.gen());
  EXPECT_EQ(zero.count(), 40 * 70);
  EXPECT_EQ(addresses(fallback), addresses(MapSteps::_rectangle(7, 10)));
}

// The retention threshold of the corner (0, 0) of "S", with single-precision lengths.
double corner_threshold() {
  // The arithmetic is done in float on purpose: lengths in double would differ in the last digits,
  // enough to move the threshold past the neighbouring double tried below. It comes to about
  // 0.646, from lengths of roughly 5.11 and 5.41.
  const float dx = static_cast<float>(0 - 3.0);
  const float dy = static_cast<float>((0 - 4.5) * 0.92);
  const float len = std::sqrt(dx * dx + dy * dy);
  const float largest = std::sqrt(3.0f * 3.0f + 4.5f * 4.5f);
  return 0.06 + static_cast<double>(len) / static_cast<double>(largest) * 0.62;
}

TEST(PlainShape, RetainsOnlyADrawStrictlyAboveTheThreshold) {
  const double at = corner_threshold();
  struct Case {
    double draw;
    bool kept;
  };
  for (const Case& c : {Case{at, false}, Case{std::nextafter(at, 1.0), true}}) {
    // The corner is the first grid position, so it takes the one scripted draw, and the rest get
    // 0.99 and stay. Losing the corner leaves 69 cells, still in one part.
    Scripted draws({c.draw}, 0.99);
    const std::vector<Cell> cells = MapSteps::_blob(size_named("S"), draws.gen());
    const bool kept =
        std::any_of(cells.begin(), cells.end(), [](const Cell& x) { return x.q == 0 && x.r == 0; });
    EXPECT_EQ(kept, c.kept) << c.draw;
    EXPECT_EQ(cells.size(), c.kept ? 70u : 69u);
  }
}

TEST(SymmetricShape, DrawsOnlyForTheLeftHalf) {
  Scripted high({}, 0.99);
  const std::vector<Cell> full = MapSteps::_symmetric_blob(size_named("S"), high.gen());
  // Three columns left of the axis times ten rows make 30 draws. Each kept cell brings its mirror,
  // giving 60 cells; the other ten grid positions have no partner or lie on the axis.
  EXPECT_EQ(high.count(), 30);
  EXPECT_EQ(full.size(), 60u);

  Scripted zero({}, 0.0);
  const std::vector<Cell> fallback = MapSteps::_symmetric_blob(size_named("S"), zero.gen());
  EXPECT_EQ(zero.count(), 40 * 30);
  // The unshaped grid in its own order: each left address followed by its mirror.
  Pairs want;
  for (int r = 0; r < 10; ++r)
    for (int q = 0; q < 3; ++q) {
      want.push_back({q, r});
      want.push_back({MapSteps::_mirror_q(q, r, 3), r});
    }
  EXPECT_EQ(addresses(fallback), want);
  for (const A& a : want) {
    if (Hex::parity(a.r) == 0) {
      EXPECT_NE(a.q, 3);  // even rows: columns 0..2 and 4..6
      EXPECT_LE(a.q, 6);
    } else {
      EXPECT_LE(a.q, 5);  // odd rows: columns 0..5
    }
  }
}

TEST(SymmetricShape, UnshapedGridSizes) {
  // Twice the half width times the rows, as in 2 * 3 * 10 = 60 for "S". With shaping turned off
  // the generator must not be touched.
  const std::size_t want[] = {60, 104, 192, 280, 432};
  for (std::size_t i = 0; i < Sim::SIZES.size(); ++i) {
    Scripted none;
    const MapSize& s = Sim::SIZES[i];
    EXPECT_EQ(MapSteps::_symmetric_pairs(s.cols / 2, s.rows, none.gen(), false).size(), want[i]);
    EXPECT_EQ(none.count(), 0);
  }
}

// The fewest cells accepted for a size, for plain and for symmetric maps. Symmetric maps have an
// even count, so a floor of 25 means 26 in practice.
struct Least {
  const char* size;
  std::size_t plain, symmetric;
};
const Least LEAST[] = {
    {"S", 29, 25}, {"M", 49, 42}, {"L", 80, 74}, {"XL", 126, 108}, {"XXL", 181, 164}};

TEST(PlainShape, EveryMapIsConnectedLargeEnoughAndNumberedBySearch) {
  for (const Least& l : LEAST) {
    const MapSize& size = size_named(l.size);
    for (std::int64_t seed = 1; seed <= 25; ++seed) {
      SCOPED_TRACE(std::string(l.size) + " seed " + std::to_string(seed));
      const std::vector<Cell> cells = MapSteps::_blob(size, mulberry32(seed));
      const Pairs pairs = addresses(cells);
      // The fallback is numbered row by row, not by the search, so the order check below would
      // fail on it.
      if (cells.size() == static_cast<std::size_t>(size.cols * size.rows) &&
          pairs == addresses(MapSteps::_rectangle(size.cols, size.rows)))
        continue;  // the fallback rectangle
      EXPECT_GE(cells.size(), l.plain);
      // Connected, and its ids are the search order from its first address in row order.
      EXPECT_EQ(MapSteps::_largest_component(pairs), pairs);
      EXPECT_EQ(pairs.front(), *std::min_element(pairs.begin(), pairs.end(), [](A a, A b) {
                  return std::pair(a.r, a.q) < std::pair(b.r, b.q);
                }));
      for (const Cell& c : cells) {
        EXPECT_TRUE(c.q >= 0 && c.q < size.cols && c.r >= 0 && c.r < size.rows);
        EXPECT_EQ(c.dice, 1);
        EXPECT_EQ(c.owner, 0);
      }
    }
  }
}

TEST(SymmetricShape, EveryMapHoldsEachMirrorAndNothingOnTheAxis) {
  for (const Least& l : LEAST) {
    const MapSize& size = size_named(l.size);
    const int axis = size.cols / 2;
    for (std::int64_t seed = 1; seed <= 25; ++seed) {
      SCOPED_TRACE(std::string(l.size) + " seed " + std::to_string(seed));
      const std::vector<Cell> cells = MapSteps::_symmetric_blob(size, mulberry32(seed));
      const Pairs pairs = addresses(cells);
      const std::set<std::pair<int, int>> present = [&] {
        std::set<std::pair<int, int>> s;
        for (const A& a : pairs) s.insert({a.q, a.r});
        return s;
      }();
      // Equal sizes mean that no address occurs twice, which a cell paired with itself would
      // cause.
      EXPECT_EQ(present.size(), pairs.size());
      EXPECT_EQ(pairs.size() % 2, 0u);
      EXPECT_GE(pairs.size(), l.symmetric);
      int left = 0;
      for (const A& a : pairs) {
        EXPECT_NE(column_x(a.q, a.r), static_cast<double>(axis));
        const int mq = MapSteps::_mirror_q(a.q, a.r, axis);
        // A cell is its own mirror only on the axis, where it would belong to neither side.
        EXPECT_NE(mq, a.q);
        EXPECT_TRUE(present.count({mq, a.r})) << a.q << "," << a.r;
        left += column_x(a.q, a.r) < axis;
      }
      EXPECT_EQ(2 * left, static_cast<int>(pairs.size()));
      // Only the sizes are compared, so this shows a single part but says nothing about the order.
      EXPECT_EQ(MapSteps::_largest_component(pairs).size(), pairs.size());  // connected
    }
  }
}

}  // namespace
