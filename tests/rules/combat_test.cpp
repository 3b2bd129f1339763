/*
 * Checks the simulation's turn rules on small hand-built boards: strikes, placing and taking
 * points, passing the turn, listing strikes, fog and the spending budget. Most tests run a table
 * of cases and rebuild the board for each, so no case sees another's changes. Scripted generators
 * supply the draws and count them, which lets the strike tests check how many were used as well as
 * the result. A scene row holds column, row, owner and dice, and a cell's id is its place in the
 * list.
 */
#include <gtest/gtest.h>

#include "rules/sim.h"
#include "rules/vocabulary.h"
#include "support/sim_internals.h"

namespace {

// A draw below 0.5 swings the strike by -1 and one from 0.5 up by +1; the table below pins that
// boundary with 0.4999999 and 0.5.
constexpr double DOWN = 0.2;
constexpr double UP = 0.99;

// The outcome follows from ad + swing - dd. Above zero the target is captured with that many dice:
// 8 on 3 swinging down leaves 8 - 1 - 3 = 4. Below zero the defender keeps the difference: 4 on 8
// swinging down leaves 5. At zero it is a tie, and the defender keeps the cell with one die.
TEST(Attack, OutcomeOfEveryDiceAndSwing) {
  struct Case {
    int ad, dd;
    double draw;
    const char* mode;
    int swing, target_dice, target_owner;
  };
  const Case cases[] = {
      {4, 8, DOWN, "chip", -1, 5, 1},      {4, 8, UP, "chip", 1, 3, 1},
      {8, 3, DOWN, "overrun", -1, 4, 0},   {8, 3, UP, "overrun", 1, 6, 0},
      {8, 8, UP, "overrun", 1, 1, 0},      {8, 8, DOWN, "chip", -1, 1, 1},
      {5, 6, UP, "tie", 1, 1, 1},          {5, 6, 0.5, "tie", 1, 1, 1},     // 0.5 swings up
      {6, 6, 0.4999999, "chip", -1, 1, 1}, {9, 1, UP, "overrun", 1, 9, 0},  // 10 - 1 capped at 9
      {2, 1, DOWN, "tie", -1, 1, 1},       {9, 9, UP, "overrun", 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ad) + " on " + std::to_string(c.dd) + " draw " +
                 std::to_string(c.draw));
    Scripted draws({c.draw});
    MatchState s = scene({{0, 0, 0, c.ad}, {1, 0, 1, c.dd}});
    const auto res = Sim::attack(s, 0, 1, draws.gen());
    ASSERT_TRUE(res.has_value());
    EXPECT_EQ(draws.count(), 1);
    EXPECT_EQ(Vocabulary::key(res->mode), c.mode);
    // Converted to std::string because comparing the two char pointers would compare addresses,
    // not text.
    EXPECT_EQ(res->win, std::string(c.mode) == "overrun");
    EXPECT_EQ(res->swing, c.swing);
    EXPECT_EQ(res->remaining, c.target_dice);
    EXPECT_EQ(res->from_id, 0);
    EXPECT_EQ(res->to_id, 1);
    EXPECT_EQ(res->from_before, c.ad);
    EXPECT_EQ(res->to_before, c.dd);
    EXPECT_EQ(res->attacker, 0);
    EXPECT_EQ(res->defender, 1);
    // The striking cell drops to one die whatever the outcome, and keeps its owner.
    EXPECT_EQ(s.cells[0].dice, 1);
    EXPECT_EQ(s.cells[0].owner, 0);
    EXPECT_EQ(s.cells[1].dice, c.target_dice);
    EXPECT_EQ(s.cells[1].owner, c.target_owner);
  }
}

// The second strike uses the first one's result: 8 + 1 - 3 leaves 6 dice on cell 1, and 6 + 1 - 2
// then leaves 5 on cell 2.
TEST(Attack, ACapturedCellStrikesOnWithItsNewDice) {
  Scripted draws({UP, UP});
  MatchState s = scene({{0, 0, 0, 8}, {1, 0, 1, 3}, {2, 0, 1, 2}}, draws.gen());
  const auto first = Sim::attack(s, 0, 1);
  ASSERT_TRUE(first && first->win);
  EXPECT_EQ(s.cells[1].dice, 6);
  const auto second = Sim::attack(s, 1, 2);
  ASSERT_TRUE(second && second->win);
  EXPECT_EQ(second->from_before, 6);
  EXPECT_EQ(s.cells[2].dice, 5);
  EXPECT_EQ(s.cells[2].owner, 0);
  EXPECT_EQ(s.cells[1].dice, 1);
}

// The two generators would swing opposite ways, so the result shows which was drawn from, and the
// counts show that the state's own was left untouched.
TEST(Attack, TheOverrideIsDrawnInsteadOfTheStatesGenerator) {
  Scripted own({DOWN}), other({UP});
  MatchState s = scene({{0, 0, 0, 4}, {1, 0, 1, 4}}, own.gen());
  const auto res = Sim::attack(s, 0, 1, other.gen());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->swing, 1);
  EXPECT_EQ(own.count(), 0);
  EXPECT_EQ(other.count(), 1);
}

// One board serves every refusal. Ids follow the list and not the columns, so the cell in column 4
// is 3 and the one in column 3 is 4.
TEST(Attack, RefusalsChangeNothingAndDrawNothing) {
  // 0:(0,0) seat 0 with 1 die, 1:(1,0) seat 1, 2:(2,0) seat 0 with 5, 3:(4,0) seat 1, 4:(3,0) seat
  // 0
  struct Case {
    const char* why;
    int from, to, turn;
  };
  const Case cases[] = {
      {"one die, two columns away", 0, 2, 0},
      {"one die at a neighbour", 0, 1, 0},
      {"own colour", 2, 4, 0},
      {"not the seat on turn", 1, 0, 0},
      {"not a neighbour", 2, 3, 0},
      {"negative id", -1, 1, 0},
      {"id past the cells", 2, 5, 0},
      {"striker owned by another seat than the one on turn", 2, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Scripted draws;
    MatchState s =
        scene({{0, 0, 0, 1}, {1, 0, 1, 3}, {2, 0, 0, 5}, {4, 0, 1, 2}, {3, 0, 0, 6}}, draws.gen());
    s.turn = c.turn;
    // Copied before the strike, so that dice and owners can be compared afterwards.
    const std::vector<Cell> before = s.cells;
    EXPECT_FALSE(Sim::attack(s, c.from, c.to).has_value());
    // A refusal that used up a draw would shift the numbers every later strike gets.
    EXPECT_EQ(draws.count(), 0);
    for (std::size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(s.cells[i].dice, before[i].dice);
      EXPECT_EQ(s.cells[i].owner, before[i].owner);
    }
  }
  // This strike is legal in every other respect, so the absent generator alone causes the refusal.
  MatchState bare = scene({{0, 0, 0, 4}, {1, 0, 1, 2}});
  EXPECT_FALSE(Sim::attack(bare, 0, 1).has_value());  // no generator to draw from
  EXPECT_EQ(bare.cells[0].dice, 4);
}

// The steps build on each other: cell 0 goes from 8 to 9 and back to 8. place_points returns how
// many points fitted, so 4 asked on a cell of 8 gives 1. Cells of another seat and ids outside the
// board are refused, and zero or negative amounts place nothing.
TEST(Points, PlacingAndTakingStayWithinOneToNine) {
  MatchState s = scene({{0, 0, 0, 8}, {1, 0, 1, 2}, {2, 0, 0, 1}});
  EXPECT_EQ(Sim::place_points(s, 0, 4), 1);
  EXPECT_EQ(s.cells[0].dice, 9);
  EXPECT_FALSE(Sim::place_point(s, 0));
  EXPECT_FALSE(Sim::place_point(s, 1));
  EXPECT_FALSE(Sim::place_point(s, 3));
  EXPECT_FALSE(Sim::place_point(s, -1));
  EXPECT_TRUE(Sim::take_point(s, 0));
  EXPECT_EQ(s.cells[0].dice, 8);
  EXPECT_FALSE(Sim::take_point(s, 2));
  EXPECT_FALSE(Sim::take_point(s, 1));
  EXPECT_FALSE(Sim::take_point(s, 7));
  EXPECT_EQ(Sim::place_points(s, 2, 0), 0);
  EXPECT_EQ(Sim::place_points(s, 2, -2), 0);
  EXPECT_EQ(Sim::place_points(s, 2, 3), 3);
  EXPECT_EQ(s.cells[2].dice, 4);
  EXPECT_EQ(s.cells[1].dice, 2);
}

// The round goes up when the turn wraps past the last seat, even if seat 0 is empty: with owners 1
// and 2, the turn goes from 2 over 0 to 1 and round 2 begins. With no cells at all the search
// stops after one full circle. The opener stays as it was.
TEST(Advance, PassesOverSeatsWithoutCellsAndCountsRounds) {
  struct Case {
    const char* why;
    std::vector<int> owners;  // one cell per entry
    int seats, turn;
    int want_turn, want_round;
  };
  const Case cases[] = {
      {"next seat", {0, 1, 2}, 3, 0, 1, 1},
      {"wrap to seat 0 starts round 2", {0, 1, 2}, 3, 2, 0, 2},
      {"empty seat 0 passed over, wrap still counts", {1, 2}, 3, 2, 1, 2},
      {"empty middle seat", {0, 2}, 3, 0, 2, 1},
      {"only the seat on turn is left: a full circle", {1}, 3, 1, 1, 2},
      {"nobody owns anything: back where it began", {}, 3, 1, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PartsSetup p;
    // The cells sit two columns apart, so none are neighbours; only ownership matters here.
    for (int i = 0; i < static_cast<int>(c.owners.size()); ++i)
      p.cells.push_back({i, 2 * i, 0, c.owners[i], 1});
    p.player_count = c.seats;
    p.first_turn = c.turn;
    MatchState s = Sim::from_parts(p);
    EXPECT_EQ(Sim::advance(s), c.want_turn);
    EXPECT_EQ(s.turn, c.want_turn);
    EXPECT_EQ(s.round, c.want_round);
    EXPECT_EQ(s.first, c.turn);
  }
}

// Strikes come by rising cell id, then in the order of each cell's neighbour slots. Cell 2 borders
// seat 1 but has a single die, so it lists none.
TEST(ListAttacks, EveryStrikeInCellThenSlotOrder) {
  // Row 0: seat 0 (3 dice), seat 1, seat 0 (1 die); row 1: seat 2, seat 0 (2 dice).
  MatchState s = scene({{0, 0, 0, 3}, {1, 0, 1, 4}, {2, 0, 0, 1}, {0, 1, 2, 5}, {1, 1, 0, 2}});
  const auto list = Sim::list_attacks(s, 0);
  // cell 0: east 1, south-east 3; cell 4 (odd row): east none, north-east 2 own, north-west 1,
  // west 3.
  const std::vector<std::array<int, 4>> want{
      {0, 1, 3, 4}, {0, 3, 3, 5}, {4, 1, 2, 4}, {4, 3, 2, 5}};
  // Fatal on a mismatch, because the loop below indexes both lists by the expected size.
  ASSERT_EQ(list.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(list[i].from, want[i][0]);
    EXPECT_EQ(list[i].to, want[i][1]);
    EXPECT_EQ(list[i].ad, want[i][2]);
    EXPECT_EQ(list[i].dd, want[i][3]);
  }
  EXPECT_TRUE(Sim::list_attacks(s, 7).empty());
}

// Viewer -1 belongs to no seat and sees through the fog. Sight reaches one step from an owned
// cell: seat 2 holds cell 3, so cell 1, two steps away, stays hidden from it.
TEST(Known, FogShowsOwnCellsAndTheirNeighboursOnly) {
  PartsSetup p;
  p.cells = cells_of({{0, 0, 0, 1}, {1, 0, 1, 1}, {2, 0, 1, 1}, {3, 0, 2, 1}});
  p.fog = true;
  MatchState s = Sim::from_parts(p);
  struct Case {
    int cell, viewer;
    bool want;
  };
  const Case cases[] = {{0, 0, true},  {1, 0, true}, {2, 0, false}, {3, 0, false},
                        {2, -1, true}, {3, 2, true}, {1, 2, false}, {0, 1, true}};
  for (const Case& c : cases)
    EXPECT_EQ(Sim::known(s, c.cell, c.viewer), c.want) << c.cell << " by " << c.viewer;
  s.fog = false;
  // Cell 3 was hidden from seat 0 above; with the fog off the same question gives true.
  EXPECT_TRUE(Sim::known(s, 3, 0));
}

// Lays the cells out in rows of ten with one die each; a cell's id is its index in owners.
MatchState owned_by(std::vector<int> owners, int seats, int first, const char* level) {
  PartsSetup p;
  for (int i = 0; i < static_cast<int>(owners.size()); ++i)
    p.cells.push_back({i, i % 10, i / 10, owners[i], 1});
  p.player_count = seats;
  p.first_turn = first;
  p.level = Vocabulary::level_or_easy(level);
  return Sim::from_parts(p);
}

// Gives the lowest ids to seat 1 and the rest to seat 0. seat1_cells must not exceed cells, since
// the vector is indexed without a bounds check.
std::vector<int> mostly_seat_0(int cells, int seat1_cells) {
  std::vector<int> owners(cells, 0);
  for (int i = 0; i < seat1_cells; ++i) owners[i] = 1;
  return owners;
}

// In round 1 a seat's cell count is multiplied by its distance from the opener plus one. The seat
// at distance 1 also gets a share of the whole board, 5% on medium and 7% on hard, rounded. On 40
// cells, hard gives 1 * 2 + 3 = 5. From round 2 on, only the cell count remains.
TEST(SpendBudget, FirstRoundHandicapAndLevelShare) {
  struct Case {
    const char* why;
    std::vector<int> owners;
    int seats, first;
    const char* level;
    int round, seat, want;
  };
  const Case cases[] = {
      {"opener", {0, 1, 2}, 3, 0, "easy", 1, 0, 1},
      {"second seat doubles", {0, 1, 2}, 3, 0, "easy", 1, 1, 2},
      {"third seat triples", {0, 1, 2}, 3, 0, "easy", 1, 2, 3},
      {"round 2 is the cell count", {0, 1, 2}, 3, 0, "easy", 2, 2, 1},
      {"distance wraps from a later opener", {0, 1, 2}, 3, 2, "easy", 1, 0, 2},
      {"medium share of 40 cells", mostly_seat_0(40, 1), 2, 0, "medium", 1, 1, 4},
      {"hard share of 40 cells rounds 2.8 up", mostly_seat_0(40, 1), 2, 0, "hard", 1, 1, 5},
      {"the opener gets no share", mostly_seat_0(40, 1), 2, 0, "hard", 1, 0, 39},
      {"no share after round 1", mostly_seat_0(40, 1), 2, 0, "hard", 2, 1, 1},
      {"medium share of 50 cells rounds 2.5 up", mostly_seat_0(50, 1), 2, 0, "medium", 1, 1, 5},
      {"only the seat at distance 1 gets the share", mostly_seat_0(40, 1), 3, 0, "hard", 1, 2, 0},
      {"a seat without cells still gets the share", mostly_seat_0(40, 0), 2, 0, "hard", 1, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    MatchState s = owned_by(c.owners, c.seats, c.first, c.level);
    s.round = c.round;
    // The seat is passed before the turn is moved to it, so the explicit argument is tested apart
    // from the default.
    EXPECT_EQ(Sim::spend_budget(s, c.seat), c.want);
    s.turn = c.seat;
    EXPECT_EQ(Sim::spend_budget(s), c.want);  // the default is the seat on turn
  }
}

}  // namespace
