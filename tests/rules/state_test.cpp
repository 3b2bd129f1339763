/*
 * Pins the random generator and the two ways a match state comes about: created from a seed, or
 * built from given cells. The generator tests come first, because a seeded map can be repeated
 * only if equal seeds draw equal numbers and a copied generator goes on by itself. The creation
 * tests then check how options are bounded and what the map depends on, and the last ones check
 * seats, neighbour lists and per-seat sums on small hand-made boards.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "rules/map_steps.h"
#include "rules/sim.h"
#include "support/sim_internals.h"

namespace {

// The expected draws are rounded to eight decimals, so the tolerance is half a unit of the last
// one. Another sequence here would change the map that belongs to every seed.
TEST(Generator, Mulberry32FirstDraws) {
  Generator g = mulberry32(1);
  EXPECT_NEAR(g(), 0.62707394, 5e-9);
  EXPECT_NEAR(g(), 0.00273572, 5e-9);
  EXPECT_NEAR(g(), 0.52744704, 5e-9);
}

TEST(Generator, SeedIsCutToItsLow32Bits) {
  struct Case {
    std::int64_t a, b;
  };
  // Each pair differs by exactly 2^32 = 4294967296: -1 + 2^32 = 4294967295, 4294967301 - 2^32 = 5,
  // and -2^32 + 2^32 = 0.
  const Case cases[] = {{-1, 4294967295ll}, {4294967301ll, 5}, {-4294967296ll, 0}};
  for (const Case& c : cases) {
    Generator x = mulberry32(c.a), y = mulberry32(c.b);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(x(), y()) << c.a;
  }
}

TEST(Generator, ACopyContinuesOnASequenceOfItsOwn) {
  Generator check = mulberry32(9);
  // A braced list is evaluated from left to right, so want holds the first three draws in order.
  const double want[] = {check(), check(), check()};
  Generator a = mulberry32(9);
  EXPECT_EQ(a(), want[0]);
  Generator b = a;
  EXPECT_EQ(b(), want[1]);  // the copy continues after a's draw
  EXPECT_EQ(a(), want[1]);  // and b's draw left a where it was
  Generator c;
  // By now a has drawn twice, so both it and its new copy must give the third number next.
  c = a;  // assigned: the same
  EXPECT_EQ(c(), want[2]);
  EXPECT_EQ(a(), want[2]);
  EXPECT_FALSE(static_cast<bool>(Generator{}));
  EXPECT_TRUE(static_cast<bool>(a));
}

TEST(Generator, ACopiedStateDrawsFromASequenceOfItsOwn) {
  const MatchState original = Sim::create({.size = Size::S, .seed = 21});
  MatchState copy = original;
  // Copied before anything is drawn, so check gives the reference sequence for both states.
  // Drawing works through a const state too, so const does not hold a sequence still.
  Generator check = original.rand;
  const double first = check();
  EXPECT_EQ(copy.rand(), first);
  EXPECT_EQ(original.rand(), first);  // the copy's draw did not move the original on
  EXPECT_EQ(copy.rand(), check());
}

// The upper bound must stay excluded: code that scales a draw by a list's length to pick an index
// would read one past the end on 1.0.
TEST(Generator, DrawsStayInsideTheUnitInterval) {
  Generator g = mulberry32(0);
  for (int i = 0; i < 100000; ++i) {
    const double d = g();
    ASSERT_GE(d, 0.0);
    ASSERT_LT(d, 1.0);
  }
}

MatchState made(MatchSetup s) {
  return Sim::create(s);
}

TEST(Create, ClampsAndDefaultsEveryOption) {
  struct Case {
    MatchSetup in;
    std::size_t seats;
    int humans;
    Size size;
    Level level;
    bool symmetry;
    int turn;
  };
  using enum Size;
  using enum Level;
  // Seats are held to 2 to 5 and humans to 1 up to the number of seats. Symmetry survives only
  // with two seats. A first turn beyond the seats wraps round instead of stopping at the last one:
  // 4 with three seats gives seat 1, not seat 2.
  const Case cases[] = {
      {{.size = Size::S, .player_count = 2, .humans = 1, .seed = 7}, 2, 1, S, easy, false, 0},
      {{.player_count = 1}, 2, 1, M, easy, false, 0},
      {{.player_count = 7}, 5, 1, M, easy, false, 0},
      {{.player_count = 3, .humans = 0}, 3, 1, M, easy, false, 0},
      {{.player_count = 3, .humans = 9}, 3, 3, M, easy, false, 0},
      // Values beyond the lists (a number cast to the type) fall back as unknown words do.
      {{.size = Size(7), .level = Level(7)}, 2, 1, M, easy, false, 0},
      {{.size = Size::XXL, .level = Level::hard}, 2, 1, XXL, hard, false, 0},
      {{.player_count = 3, .symmetry = true}, 3, 1, M, easy, false, 0},
      {{.player_count = 2, .symmetry = true}, 2, 1, M, easy, true, 0},
      {{.player_count = 3, .first_turn = 4}, 3, 1, M, easy, false, 1},
  };
  for (const Case& c : cases) {
    const MatchState s = made(c.in);
    SCOPED_TRACE(std::to_string(int(c.in.size)) + "/" + std::to_string(c.in.player_count));
    ASSERT_EQ(s.players.size(), c.seats);
    // Humans take the lowest seats, and exactly the seats after them carry a difficulty.
    for (int i = 0; i < static_cast<int>(s.players.size()); ++i) {
      EXPECT_EQ(s.players[i].id, i);
      EXPECT_EQ(s.players[i].human, i < c.humans);
      EXPECT_EQ(s.players[i].difficulty.has_value(), i >= c.humans);
    }
    EXPECT_EQ(s.size, c.size);
    EXPECT_EQ(s.level, c.level);
    EXPECT_EQ(s.symmetry, c.symmetry);
    EXPECT_EQ(s.turn, c.turn);
    EXPECT_EQ(s.first, c.turn);
    EXPECT_EQ(s.round, 1);
    EXPECT_TRUE(static_cast<bool>(s.rand));
  }
}

TEST(Create, StoresTheDifficultyUnchangedInComputerSeats) {
  const MatchState s = made({.player_count = 3, .difficulty = Character::master});
  EXPECT_FALSE(s.players[0].difficulty.has_value());
  EXPECT_EQ(s.players[1].difficulty, Character::master);
  EXPECT_EQ(s.players[2].difficulty, Character::master);
}

// The second setup changes only options that must not cost a draw; one extra draw before or during
// map making would shift all that follows.
TEST(Create, MapDependsOnlyOnSizeSeatsSymmetryAndSeed) {
  const MatchState base = made({.size = Size::L, .player_count = 3, .seed = 77});
  const MatchState other = made({.size = Size::L,
                                 .player_count = 3,
                                 .humans = 3,
                                 .difficulty = Character::rash,
                                 .level = Level::hard,
                                 .fog = true,
                                 .seed = 77,
                                 .first_turn = 2});
  ASSERT_EQ(base.cells.size(), other.cells.size());
  for (std::size_t i = 0; i < base.cells.size(); ++i) {
    EXPECT_EQ(base.cells[i].q, other.cells[i].q);
    EXPECT_EQ(base.cells[i].owner, other.cells[i].owner);
    EXPECT_EQ(base.cells[i].dice, other.cells[i].dice);
  }
  // Equal cells alone would not show a draw taken after the dice were dealt; an equal next draw
  // does.
  Generator a = base.rand, b = other.rand;
  EXPECT_EQ(a(), b());  // and the generator stands at the same place afterwards
  EXPECT_EQ(other.seed, 77);
  EXPECT_TRUE(other.fog);
}

TEST(Create, NegativeAndHugeSeedsGiveTheMatchOfTheirLow32Bits) {
  const MatchState a = made({.seed = -1}), b = made({.seed = 4294967295ll});
  const MatchState c = made({.seed = 4294967301ll}), d = made({.seed = 5});
  // The state stores the seed already cut to 32 bits, not the number that was passed in.
  EXPECT_EQ(a.seed, 4294967295ll);
  EXPECT_EQ(c.seed, 5);
  // A failed ASSERT leaves the test, so the loops below cannot index past the shorter list.
  ASSERT_EQ(a.cells.size(), b.cells.size());
  ASSERT_EQ(c.cells.size(), d.cells.size());
  for (std::size_t i = 0; i < a.cells.size(); ++i) EXPECT_EQ(a.cells[i].owner, b.cells[i].owner);
  for (std::size_t i = 0; i < c.cells.size(); ++i) EXPECT_EQ(c.cells[i].dice, d.cells[i].dice);
}

TEST(FromParts, BuildsSeatsAndAdjacencyFromTheCells) {
  PartsSetup p;
  // The three cells share the id 5 on purpose, to show that given ids are replaced by positions.
  // No seat count is set, so it follows from the highest owner: 2 gives three seats.
  p.cells = {{5, 0, 0, 0, 2}, {5, 1, 0, 1, 3}, {5, 2, 0, 2, 4}};
  p.humans = 0;
  const MatchState s = Sim::from_parts(p);
  ASSERT_EQ(s.players.size(), 3u);
  for (const Player& pl : s.players) {
    EXPECT_FALSE(pl.human);
    EXPECT_EQ(pl.difficulty, Character::firm);
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.cells[i].id, i);  // ids are positions
  // The middle cell lists its east neighbour 2 before its west neighbour 0; the order is by
  // direction, not by id.
  EXPECT_EQ(s.adj, (std::vector<std::vector<int>>{{1}, {2, 0}, {1}}));
  EXPECT_FALSE(static_cast<bool>(s.rand));
  EXPECT_FALSE(s.symmetry);
  EXPECT_EQ(s.size, Size::S);
  EXPECT_EQ(s.seed, 1);
}

TEST(FromParts, KeepsExplicitOptions) {
  PartsSetup p;
  p.cells = {{0, 0, 0, 0, 1}};
  // An explicit count wins over the one derived from the owners, which would be a single seat
  // here.
  p.player_count = 4;
  p.first_turn = 3;
  p.seed = -12;
  p.size = Size::XL;
  p.level = Level::medium;
  p.rand = mulberry32(3);
  const MatchState s = Sim::from_parts(p);
  EXPECT_EQ(s.players.size(), 4u);
  EXPECT_TRUE(s.players[0].human);
  EXPECT_EQ(s.turn, 3);
  EXPECT_EQ(s.first, 3);
  // Unlike a created match, one built from parts keeps its seed uncut.
  EXPECT_EQ(s.seed, -12);
  EXPECT_EQ(s.size, Size::XL);
  EXPECT_EQ(s.level, Level::medium);
  EXPECT_TRUE(static_cast<bool>(s.rand));
  EXPECT_EQ(Sim::from_parts({}).players.size(), 1u);  // no cells: still one seat
}

// The order is part of the contract: territory growth picks from options listed in this order, and
// ties for the nearest owner are settled by it.
TEST(Adjacency, ListsNeighboursInSlotOrderAndIsSymmetric) {
  const std::vector<Cell> cells =
      cells_of({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}});
  const auto adj = MapSteps::_build_adj(cells);
  // (0,0): east (1,0), south-east (0,1). (0,1), odd: east (1,1), north-east (1,0), north-west
  // (0,0).
  EXPECT_EQ(adj[0], (std::vector<int>{1, 2}));
  EXPECT_EQ(adj[2], (std::vector<int>{3, 1, 0}));
  // Each neighbour must list the cell back.
  for (int a = 0; a < 4; ++a)
    for (int b : adj[a]) EXPECT_NE(std::find(adj[b].begin(), adj[b].end(), a), adj[b].end());
}

TEST(Census, CountsCellsAndDicePerSeat) {
  PartsSetup p;
  // Seat 0 holds 3 + 2 = 5 dice on two cells. Seat 2 owns nothing: it keeps its zero entries, so
  // the lists can be indexed by seat, but is missing from alive.
  p.cells = cells_of({{0, 0, 0, 3}, {1, 0, 1, 4}, {2, 0, 0, 2}, {3, 0, 3, 1}});
  const Census c = Sim::census(Sim::from_parts(p));
  EXPECT_EQ(c.counts, (std::vector<int>{2, 1, 0, 1}));
  EXPECT_EQ(c.dice, (std::vector<int>{5, 4, 0, 1}));
  EXPECT_EQ(c.alive, (std::vector<int>{0, 1, 3}));
}

TEST(Census, IgnoresOwnersOutsideTheSeats) {
  PartsSetup p;
  p.cells = cells_of({{0, 0, 0, 3}, {1, 0, 5, 4}});
  // With two seats fixed, owner 5 has no entry in the lists, so its cell counts for nobody and
  // must not widen them.
  p.player_count = 2;
  const Census c = Sim::census(Sim::from_parts(p));
  EXPECT_EQ(c.counts, (std::vector<int>{1, 0}));
  EXPECT_EQ(c.alive, (std::vector<int>{0}));
}

}  // namespace
