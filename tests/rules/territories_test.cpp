#include <gtest/gtest.h>

#include <algorithm>

#include "rules/map_steps.h"
#include "rules/sim.h"
#include "rules/vocabulary.h"
#include "support/sim_internals.h"

namespace {

using Adjacency = MapSteps::Adjacency;

std::vector<Cell> line(int n, int owner = 0) {
  std::vector<Cell> cells;
  for (int i = 0; i < n; ++i) cells.push_back({i, i, 0, owner, 1});
  return cells;
}

TEST(Territories, TargetsGiveTheRemainderToTheLastSeats) {
  struct Case {
    int cells, seats;
    std::vector<int> want;
  };
  const Case cases[] = {{50, 3, {16, 17, 17}},
                        {29, 2, {14, 15}},
                        {60, 5, {12, 12, 12, 12, 12}},
                        {63, 5, {12, 12, 13, 13, 13}}};
  for (const Case& c : cases) EXPECT_EQ(MapSteps::_targets(c.cells, c.seats), c.want);
}

TEST(Territories, DistancesSpreadFromEverySource) {
  const std::vector<Cell> cells = line(6);
  const Adjacency adj = MapSteps::_build_adj(cells);
  EXPECT_EQ(MapSteps::_distances(6, adj, {0}), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(MapSteps::_distances(6, adj, {1, 5}), (std::vector<int>{1, 0, 1, 2, 1, 0}));
  // Cells the sources cannot reach keep the far marker.
  std::vector<Cell> split = line(3);
  split[2].q = 9;
  EXPECT_EQ(MapSteps::_distances(3, MapSteps::_build_adj(split), {0})[2], 1000000000);
}

TEST(Territories, SeedsAreFarthestWithTheLowestIdOnTies) {
  const Adjacency adj = MapSteps::_build_adj(line(5));
  Scripted draws({0.5});  // the first seed: floor(0.5 * 5) = cell 2
  EXPECT_EQ(MapSteps::_farthest_seeds(5, adj, 3, draws.gen()), (std::vector<int>{2, 0, 4}));
  EXPECT_EQ(draws.count(), 1);
}

TEST(Territories, GrowthDrawsInPassOrderAndListsSharedBordersTwice) {
  // ids: 0 (0,0), 1 (1,0), 2 (0,1), 3 (2,0), 4 (3,0), 5 (4,0), 6 (5,0). Cell 2 borders 0 and 1.
  std::vector<Cell> cells = cells_of({{0, 0, 0, 1},
                                      {1, 0, 0, 1},
                                      {0, 1, 0, 1},
                                      {2, 0, 0, 1},
                                      {3, 0, 0, 1},
                                      {4, 0, 0, 1},
                                      {5, 0, 0, 1}});
  const Adjacency adj = MapSteps::_build_adj(cells);
  // Seeds 0 and 6; targets 3 and 4. Pass 1: seat 0 picks 1 of [1, 2], seat 1 takes 5.
  // Pass 2: seat 0's options are [2, 3, 2]; 0.9 picks the last, cell 2 (with each free cell
  // listed once it would be cell 3). Seat 1 takes 4. Pass 3: seat 1 takes 3.
  Scripted draws({0.0, 0.0, 0.0, 0.9, 0.0, 0.0});
  MapSteps::_assign_grown(cells, adj, 2, draws.gen());
  const std::vector<int> want{0, 0, 0, 1, 1, 1, 1};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(cells[i].owner, want[i]) << "cell " << i;
  EXPECT_EQ(draws.count(), 6);
}

// Growth as its rule reads: every pass lists each seat's options afresh.
std::vector<int> literal_growth(const std::vector<Cell>& cells, const Adjacency& adj, int n,
                                const Generator& rand) {
  const int total = static_cast<int>(cells.size());
  std::vector<int> owner(total, -1);
  const std::vector<int> target = MapSteps::_targets(total, n);
  const std::vector<int> seeds = MapSteps::_farthest_seeds(total, adj, n, rand);
  std::vector<std::vector<int>> mine(n);
  std::vector<int> count(n, 1);
  for (int k = 0; k < n; ++k) {
    owner[seeds[k]] = k;
    mine[k].push_back(seeds[k]);
  }
  for (int pass = 0; pass < 6 * total; ++pass) {
    bool took = false;
    for (int k = 0; k < n; ++k) {
      if (std::count(owner.begin(), owner.end(), -1) == 0 || count[k] >= target[k]) continue;
      std::vector<int> options;
      for (int c : mine[k])
        for (int nb : adj[c])
          if (owner[nb] < 0) options.push_back(nb);
      if (options.empty()) continue;
      const int chosen = options[static_cast<int>(rand() * options.size())];
      owner[chosen] = k;
      mine[k].push_back(chosen);
      ++count[k];
      took = true;
    }
    if (!took) break;
  }
  for (int id = 0; id < total; ++id)
    if (owner[id] < 0) owner[id] = std::max(0, MapSteps::_nearest_owner(adj, owner, id));
  return owner;
}

TEST(Territories, GrowthMatchesItsPlainRuleOnManyMaps) {
  int boards = 0;
  for (const MapSize& size : Sim::SIZES) {
    for (int n = 2; n <= 5; ++n) {
      for (std::int64_t seed = 1; seed <= 6; ++seed) {
        std::vector<Cell> cells = MapSteps::_blob(size, Sim::mulberry32(seed * 977 + n));
        // A few holes make walled-in pockets and uneven borders.
        if (seed % 2 == 0)
          for (std::size_t i = 3; i < cells.size(); i += 7) cells[i].q += 1000;
        const Adjacency adj = MapSteps::_build_adj(cells);
        const Generator rand = Sim::mulberry32(seed);
        const Generator copy = rand;
        const std::vector<int> want = literal_growth(cells, adj, n, copy);
        MapSteps::_assign_grown(cells, adj, n, rand);
        for (std::size_t i = 0; i < cells.size(); ++i)
          ASSERT_EQ(cells[i].owner, want[i]) << size.key << " n " << n << " seed " << seed;
        EXPECT_EQ(rand(), copy());  // as many draws
        ++boards;
      }
    }
  }
  // Fewer cells than seats: two seats share a seed.
  std::vector<Cell> tiny = line(3);
  const Adjacency adj = MapSteps::_build_adj(tiny);
  const Generator rand = Sim::mulberry32(5);
  const Generator copy = rand;
  const std::vector<int> want = literal_growth(tiny, adj, 5, copy);
  MapSteps::_assign_grown(tiny, adj, 5, rand);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(tiny[i].owner, want[i]);
  EXPECT_EQ(rand(), copy());
  EXPECT_EQ(boards, 120);
}

TEST(Territories, WalledInCellsGoToTheNearestOwnerWithoutDraws) {
  // A line 0-1-2-3-4-5. First seed floor(0.4 * 6) = 2, second 5; targets 3 and 3.
  // Pass 1: seat 0 picks 3 of [3, 1], seat 1 takes 4. Pass 2: seat 0 takes 1 and is full; seat 1
  // (4, 5) has no free neighbour left. Cell 0 is left over, below seat 1's target but out of its
  // reach, and goes to its nearest owner, seat 0.
  std::vector<Cell> cells = line(6);
  const Adjacency adj = MapSteps::_build_adj(cells);
  Scripted draws({0.4, 0.0, 0.0, 0.0});
  MapSteps::_assign_grown(cells, adj, 2, draws.gen());
  const std::vector<int> want{0, 0, 0, 0, 1, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(cells[i].owner, want[i]) << "cell " << i;
  EXPECT_EQ(draws.count(), 4);
}

TEST(Territories, NearestOwnerTiesGoByQueueThenSlotOrder) {
  // (1,0) has owned neighbours east (2,0) seat 1 and west (0,0) seat 0: east comes first.
  const std::vector<Cell> cells = cells_of({{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}});
  const Adjacency adj = MapSteps::_build_adj(cells);
  EXPECT_EQ(MapSteps::_nearest_owner(adj, {0, -1, 1}, 1), 1);
  EXPECT_EQ(MapSteps::_nearest_owner(adj, {0, -1, -1}, 2), 0);
  EXPECT_EQ(MapSteps::_nearest_owner(adj, {-1, -1, -1}, 2), -1);
}

TEST(Territories, SymmetricOwnersSplitAtTheAxis) {
  // x = 0, 1, 3, 4 in row 0 and 0.5, 3.5 in row 1: the axis is 2.
  std::vector<Cell> cells = cells_of(
      {{0, 0, 0, 1}, {1, 0, 0, 1}, {3, 0, 0, 1}, {4, 0, 0, 1}, {0, 1, 0, 1}, {3, 1, 0, 1}});
  EXPECT_EQ(MapSteps::_symmetry_axis(cells), 2.0);
  MapSteps::_assign_symmetric(cells);
  const std::vector<int> want{0, 0, 1, 1, 0, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(cells[i].owner, want[i]);
}

TEST(Dice, MirroredDealingCopiesSeatZerosDiceAcross) {
  std::vector<Cell> cells = cells_of({{0, 0, 0, 1}, {1, 0, 0, 1}, {3, 0, 1, 1}, {4, 0, 1, 1}});
  Scripted draws({0.0, 0.7});
  MapSteps::_place_dice(cells, 2, draws.gen(), true);
  EXPECT_EQ(draws.count(), 2);  // seat 1 makes no draw
  const std::vector<int> want{2, 2, 2, 2};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(cells[i].dice, want[i]);

  // The copy is a copy: a mirror that already held more is set back to the same number.
  std::vector<Cell> uneven = cells_of({{0, 0, 0, 1}, {1, 0, 0, 1}, {3, 0, 1, 5}, {4, 0, 1, 1}});
  Scripted two({0.0, 0.0});
  MapSteps::_place_dice(uneven, 2, two.gen(), true);
  EXPECT_EQ(uneven[0].dice, 3);
  EXPECT_EQ(uneven[3].dice, 3);
  EXPECT_EQ(uneven[2].dice, 5);  // the mirror of cell 1, never dealt
}

TEST(Dice, ADrawOnAFullCellIsSpent) {
  // Seat 0 has nine cells; eight draws fill cell 0 to 9, the ninth hits it again and is spent,
  // the tenth places on cell 4. Seat 1 then draws once for its one cell.
  std::vector<Cell> cells = line(10);
  cells[9].owner = 1;
  std::vector<double> script(9, 0.0);
  script.push_back(0.5);
  Scripted draws(script, 0.3);
  MapSteps::_place_dice(cells, 2, draws.gen(), false);
  EXPECT_EQ(draws.count(), 11);
  EXPECT_EQ(cells[0].dice, 9);
  EXPECT_EQ(cells[4].dice, 2);
  EXPECT_EQ(cells[9].dice, 2);
}

TEST(Dice, ASeatWithoutCellsIsDealtNothing) {
  std::vector<Cell> cells = line(3, 1);
  Scripted draws({0.1, 0.5, 0.9});
  MapSteps::_place_dice(cells, 3, draws.gen(), false);
  EXPECT_EQ(draws.count(), 3);  // only seat 1's three dice
  for (const Cell& c : cells) EXPECT_EQ(c.dice, 2);
}

// The steps of a new match, one by one, must give exactly what create gives, down to where the
// generator stands afterwards.
TEST(Create, RunsShapeOwnersAndDiceInThisOrder) {
  struct Case {
    Size size;
    int seats;
    bool symmetry;
    std::int64_t seed;
  };
  const Case cases[] = {{Size::M, 4, false, 31}, {Size::S, 2, true, 8}, {Size::XL, 5, false, 99}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.size));
    const MatchState made = Sim::create(
        {.size = c.size, .player_count = c.seats, .symmetry = c.symmetry, .seed = c.seed});
    Generator g = mulberry32(c.seed);
    const MapSize& size = *Sim::size_of(c.size);
    std::vector<Cell> cells =
        c.symmetry ? MapSteps::_symmetric_blob(size, g) : MapSteps::_blob(size, g);
    const Adjacency adj = MapSteps::_build_adj(cells);
    if (c.symmetry)
      MapSteps::_assign_symmetric(cells);
    else
      MapSteps::_assign_grown(cells, adj, c.seats, g);
    MapSteps::_place_dice(cells, c.seats, g, c.symmetry);
    ASSERT_EQ(made.cells.size(), cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
      EXPECT_EQ(made.cells[i].q, cells[i].q);
      EXPECT_EQ(made.cells[i].r, cells[i].r);
      EXPECT_EQ(made.cells[i].owner, cells[i].owner);
      EXPECT_EQ(made.cells[i].dice, cells[i].dice);
    }
    EXPECT_EQ(made.adj, adj);
    Generator after = made.rand;
    EXPECT_EQ(after(), g());
  }
}

TEST(Create, EveryColourHoldsTwiceAsManyDiceAsCells) {
  for (const Word<Size>& size : Vocabulary::SIZES) {
    for (int seats = 2; seats <= 5; ++seats) {
      for (std::int64_t seed : {1, 2, 3, 40}) {
        SCOPED_TRACE(std::string(size.key) + "/" + std::to_string(seats) + "/" +
                     std::to_string(seed));
        const MatchState s = Sim::create({.size = size.value, .player_count = seats, .seed = seed});
        const Census c = Sim::census(s);
        ASSERT_EQ(c.alive.size(), static_cast<std::size_t>(seats));
        for (int k = 0; k < seats; ++k) EXPECT_EQ(c.dice[k], 2 * c.counts[k]);
        for (const Cell& cell : s.cells) {
          EXPECT_GE(cell.dice, 1);
          EXPECT_LE(cell.dice, Sim::MAX_DICE);
        }
        for (std::size_t i = 0; i < s.adj.size(); ++i) {
          EXPECT_LE(s.adj[i].size(), 6u);
          for (int j : s.adj[i]) EXPECT_NE(j, static_cast<int>(i));
        }
      }
    }
  }
}

TEST(Create, SymmetricMatchesMirrorOwnersAndDice) {
  for (const Word<Size>& size : Vocabulary::SIZES) {
    const Size key = size.value;
    for (std::int64_t seed : {40, 41, 7}) {
      SCOPED_TRACE(std::string(size.key) + " seed " + std::to_string(seed));
      const MatchState s =
          Sim::create({.size = key, .player_count = 2, .symmetry = true, .seed = seed});
      ASSERT_TRUE(s.symmetry);
      const int axis = Sim::size_of(key)->cols / 2;
      for (const Cell& c : s.cells) {
        const int mq = MapSteps::_mirror_q(c.q, c.r, axis);
        const auto m = std::find_if(s.cells.begin(), s.cells.end(),
                                    [&](const Cell& o) { return o.q == mq && o.r == c.r; });
        ASSERT_NE(m, s.cells.end());
        EXPECT_NE(m->id, c.id);
        EXPECT_NE(m->owner, c.owner);
        EXPECT_EQ(m->dice, c.dice);
        EXPECT_EQ(c.owner == 0, c.q + 0.5 * Hex::parity(c.r) < axis);
      }
      const Census census = Sim::census(s);
      EXPECT_EQ(census.counts[0], census.counts[1]);
      EXPECT_EQ(census.dice[0], census.dice[1]);
    }
  }
}

}  // namespace
