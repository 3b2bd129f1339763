// The human's actions on the board: strikes with their journal line and banner, taps, the hold,
// taking points back, the automatic spread and the hand-over when no cell has room.
#include <gtest/gtest.h>

#include "app/support/flow_rig.h"

namespace {

// A strike from cell 0 (the human's) at cell 1; a far cell keeps the computer alive.
struct StrikeCase {
  int attack;
  int defend;
  double draw;
  const char* line;
  const char* banner_top;
  const char* banner_detail;
  int selection;
  Cue cue;
  int vibration;
};

TEST(HumanStrike, OutcomesJournalAndBanner) {
  const StrikeCase cases[] = {
      {4, 8, DOWN, "Малахит 4 по 8: осталось 5", "4→1 против 8→5", "Ослаблена · осталось 5", 0,
       Cue::attack, 8},
      {8, 3, DOWN, "Малахит 8 взял 3: осталось 4", "8→1 против 3→4", "Захват · остаток 4", 1,
       Cue::win, 12},
      // A capture that leaves one die: the focus stays on the origin, which cannot strike on.
      {8, 8, UP, "Малахит 8 взял 8: осталось 1", "8→1 против 8→1", "Захват · остаток 1", 0,
       Cue::win, 12},
      {5, 6, UP, "Малахит 5 по 6: оба по 1", "5→1 против 6→1", "Равные · оба по 1", 0, Cue::attack,
       8},
      // The target's number did not change: shown plain, also when the cell changed hands.
      {2, 1, DOWN, "Малахит 2 по 1: оба по 1", "2→1 против 1", "Равные · оба по 1", 0, Cue::attack,
       8},
      {5, 3, UP, "Малахит 5 взял 3: осталось 3", "5→1 против 3", "Захват · остаток 3", 1, Cue::win,
       12},
  };
  for (const StrikeCase& c : cases) {
    SCOPED_TRACE(c.line);
    FlowRig rig;
    rig.load(fixed_map({{0, 0, 0, c.attack}, {1, 0, 1, c.defend}, {5, 0, 1, 1}}, {c.draw}));
    rig.flow.act(HumanAction::tap(0));
    EXPECT_EQ(rig.flow.view().selection, 0);
    rig.flow.act(HumanAction::tap(1));

    EXPECT_EQ(rig.flow.view().log_lines.front(), c.line);
    EXPECT_TRUE(rig.screens.banner);
    EXPECT_EQ(rig.screens.banner_lines, (QStringList{c.banner_top, c.banner_detail}));
    EXPECT_EQ(rig.flow.view().selection, c.selection);
    EXPECT_EQ(rig.screens.cues, std::vector<Cue>{c.cue});
    EXPECT_EQ(rig.screens.vibrations, std::vector<int>{c.vibration});
    EXPECT_EQ(rig.dice(0), 1);
    EXPECT_EQ(rig.flow.view().phase, Phase::play);
  }
}

TEST(HumanStrike, SelectionFollowsAChainOfCaptures) {
  FlowRig rig;
  rig.load(fixed_map({{0, 0, 0, 8}, {1, 0, 1, 3}, {2, 0, 1, 2}, {6, 0, 1, 1}}, {UP}));
  rig.flow.act(HumanAction::tap(0));
  rig.flow.act(HumanAction::tap(1));
  EXPECT_EQ(rig.owner(1), 0);
  EXPECT_EQ(rig.dice(1), 6);
  EXPECT_EQ(rig.flow.view().selection, 1);
  rig.flow.act(HumanAction::tap(2));  // strikes on from the captured cell
  EXPECT_EQ(rig.owner(2), 0);
  EXPECT_EQ(rig.dice(2), 5);
  EXPECT_EQ(rig.dice(1), 1);
  EXPECT_EQ(rig.flow.view().selection, 2);
  EXPECT_EQ(rig.flow.view().log_lines.front(), "Малахит 6 взял 2: осталось 5");
}

TEST(HumanStrike, TheLastForeignCellWinsTheMatch) {
  FlowRig rig;
  rig.load(row_map({{0, 8}, {1, 3}}, {UP}));
  rig.flow.act(HumanAction::tap(0));
  rig.flow.act(HumanAction::tap(1));
  EXPECT_EQ(rig.flow.view().phase, Phase::over);
  EXPECT_EQ(rig.screens.title, "Победа");
  EXPECT_EQ(rig.screens.lines.value(0), "Все чужие клетки ваши.");
  EXPECT_EQ(rig.screens.cues, (std::vector<Cue>{Cue::win, Cue::victory}));
}

// Cells: 0 own with 3 dice, 1 foreign beside it, 2 foreign far away, 3 own with 1 die.
TEST(Taps, SelectingInTheStrikeHalf) {
  struct Case {
    std::vector<int> taps;
    int selection;
  };
  const Case cases[] = {
      {{0}, 0},      {{0, 2}, -1},  // a foreign cell that does not border the selection clears it
      {{0, -1}, -1},                // so does a tap beside the map
      {{3}, 3},                     // an own cell with one die can be selected
      {{3, 1}, -1},                 // a foreign cell with a one-die selection: no strike, cleared
      {{0, 0}, 0},   {{0, 3}, 3},  {{0, 77}, 0},  // an id that is no cell is ignored
  };
  for (const Case& c : cases) {
    FlowRig rig;
    rig.load(fixed_map({{0, 0, 0, 3}, {1, 0, 1, 2}, {4, 0, 1, 2}, {0, 1, 0, 1}}));
    for (int id : c.taps) rig.flow.act(HumanAction::tap(id));
    EXPECT_EQ(rig.flow.view().selection, c.selection) << c.taps.size();
    EXPECT_EQ(rig.dice(0), 3);  // nothing struck
    EXPECT_TRUE(rig.flow.view().log_lines.isEmpty());
  }
}

TEST(Taps, SpendingPlacesOnlyOnOwnCellsWithRoom) {
  FlowRig rig;
  rig.load(row_map({{0, 9}, {0, 3}, {1, 1}}));
  rig.flow.act(HumanAction::request_end());
  ASSERT_EQ(rig.flow.view().points, 2);
  rig.flow.act(HumanAction::tap(0));  // full
  rig.flow.act(HumanAction::tap(2));  // foreign
  rig.flow.act(HumanAction::tap(-1));
  EXPECT_EQ(rig.flow.view().points, 2);
  EXPECT_TRUE(rig.flow.view().spent.empty());
  EXPECT_TRUE(rig.screens.cues.empty());
  EXPECT_EQ(rig.dice(2), 1);

  rig.flow.act(HumanAction::tap(1));
  EXPECT_EQ(rig.flow.view().points, 1);
  EXPECT_EQ(rig.flow.view().spent, std::vector<int>{1});
  EXPECT_EQ(rig.dice(1), 4);
  EXPECT_EQ(rig.screens.cues, std::vector<Cue>{Cue::attack});
}

TEST(Hold, FillsUpToNineAndUndoReturnsOneAtATime) {
  FlowRig rig;
  // Ten own cells: ten points; only cells 0 and 1 have room.
  rig.load(row_map(
      {{0, 3}, {0, 1}, {0, 9}, {0, 9}, {0, 9}, {0, 9}, {0, 9}, {0, 9}, {0, 9}, {0, 9}, {1, 1}}));
  rig.flow.act(HumanAction::request_end());
  ASSERT_EQ(rig.flow.view().points, 10);

  rig.flow.act(HumanAction::hold(0));
  EXPECT_EQ(rig.dice(0), 9);
  EXPECT_EQ(rig.flow.view().points, 4);
  EXPECT_EQ(rig.flow.view().spent, std::vector<int>(6, 0));
  EXPECT_EQ(rig.screens.cues, std::vector<Cue>{Cue::attack});  // once for the whole hold
  EXPECT_EQ(rig.flow.view().phase, Phase::spend);

  rig.flow.act(HumanAction::hold(0));   // full now: nothing
  rig.flow.act(HumanAction::hold(10));  // foreign
  EXPECT_EQ(rig.flow.view().points, 4);

  for (int back = 1; back <= 6; ++back) {
    rig.flow.act(HumanAction::undo());
    EXPECT_EQ(rig.dice(0), 9 - back);
    EXPECT_EQ(rig.flow.view().points, 4 + back);
  }
  rig.flow.act(HumanAction::undo());  // nothing left to take back
  EXPECT_EQ(rig.dice(0), 3);
  EXPECT_EQ(rig.flow.view().points, 10);
  EXPECT_EQ(rig.screens.cues.size(), 1u);  // taking back is silent
  EXPECT_GE(rig.screens.dismissed_cues, 7);
}

TEST(Hold, PlacesNoMoreThanThePointsLeft) {
  FlowRig rig;
  rig.load(row_map({{0, 3}, {0, 1}, {1, 1}}));
  rig.flow.act(HumanAction::request_end());
  ASSERT_EQ(rig.flow.view().points, 2);
  rig.flow.act(HumanAction::hold(0));
  EXPECT_EQ(rig.dice(0), 5);
  EXPECT_EQ(rig.flow.view().points, 0);
  EXPECT_EQ(rig.flow.view().phase,
            Phase::spend);  // room remains: the turn waits for the end request
  rig.flow.act(HumanAction::hold(1));
  EXPECT_EQ(rig.dice(1), 1);
}

TEST(Undo, OnlyInTheSpendingHalfAndOnlyThisTurnsPoints) {
  FlowRig rig;
  rig.load(row_map({{0, 3}, {0, 1}, {1, 1}}));
  rig.flow.act(HumanAction::undo());  // in "play"
  EXPECT_EQ(rig.dice(0), 3);
  rig.flow.act(HumanAction::request_end());
  rig.flow.act(HumanAction::undo());  // nothing placed yet
  EXPECT_EQ(rig.dice(0), 3);
  EXPECT_EQ(rig.flow.view().points, 2);
}

TEST(HandOver, FillingTheLastCellWithRoomEndsTheTurnAtOnce) {
  FlowRig rig;
  rig.load(row_map({{0, 8}, {0, 9}, {1, 1}}));
  rig.flow.act(HumanAction::request_end());
  ASSERT_EQ(rig.flow.view().points, 2);
  rig.flow.act(HumanAction::tap(0));  // one point left, but no room anywhere
  EXPECT_EQ(rig.dice(0), 9);
  EXPECT_EQ(rig.s().round, 2);
  EXPECT_EQ(rig.flow.view().phase, Phase::play);
  EXPECT_TRUE(rig.flow.view().log_lines.contains("Малахит +1"));
}

TEST(HandOver, AllPointsPlacedWithRoomLeftWaits) {
  FlowRig rig;
  rig.load(row_map({{0, 1}, {0, 1}, {1, 1}}));
  rig.flow.act(HumanAction::request_end());
  rig.flow.act(HumanAction::tap(0));
  rig.flow.act(HumanAction::tap(0));
  EXPECT_EQ(rig.flow.view().points, 0);
  EXPECT_EQ(rig.flow.view().phase, Phase::spend);
  rig.flow.act(HumanAction::tap(1));  // no points left: nothing
  EXPECT_EQ(rig.dice(1), 1);
  EXPECT_EQ(rig.flow.view().phase, Phase::spend);
}

TEST(AutoSpend, SpreadsTheRestAndHandsOverWhenFull) {
  FlowRig rig;
  rig.load(row_map({{0, 1}, {0, 8}, {0, 9}, {1, 1}}));
  rig.flow.act(HumanAction::request_end());
  ASSERT_EQ(rig.flow.view().points, 3);
  rig.flow.act(HumanAction::tap(0));
  rig.flow.act(HumanAction::auto_spend());
  EXPECT_EQ(rig.flow.view().points, 0);
  EXPECT_EQ(rig.flow.view().spent.size(), 3u);
  EXPECT_EQ(rig.dice(0) + rig.dice(1), 12);
  EXPECT_EQ(rig.screens.cues, (std::vector<Cue>{Cue::attack, Cue::attack}));
  // The spread points go back like the others.
  rig.flow.act(HumanAction::undo());
  EXPECT_EQ(rig.flow.view().points, 1);

  FlowRig full;
  full.load(row_map({{0, 7}, {0, 9}, {1, 1}}));
  full.flow.act(HumanAction::request_end());
  full.flow.act(HumanAction::auto_spend());  // two points fill the last room: hand-over
  EXPECT_EQ(full.dice(0), 9);
  EXPECT_EQ(full.s().round, 2);
  EXPECT_EQ(full.flow.view().phase, Phase::play);
}

TEST(Fog, ComputerStrikesOutOfSightWriteNothingAndShowNoBanner) {
  FlowRig rig;
  // The human sees only cell 1; colours 1 and 2 fight far away. Colour 1 opens.
  rig.load(fixed_map({{0, 0, 0, 1}, {1, 0, 1, 1}, {4, 0, 1, 8}, {5, 0, 2, 1}, {0, 2, 2, 1}}, {UP},
                     3, 1, true));
  EXPECT_EQ(rig.owner(3), 1);  // the strike happened
  EXPECT_TRUE(rig.flow.view().log_lines.isEmpty());
  EXPECT_EQ(rig.screens.banners_shown, 0);
  EXPECT_TRUE(rig.screens.cues.empty());

  // A hidden strike still takes its pause.
  rig.sched.advance(0.33);
  EXPECT_EQ(rig.s().turn, 1);
  rig.sched.advance(0.02);
  EXPECT_EQ(rig.s().turn, 0);
  EXPECT_EQ(rig.flow.view().log_lines,
            (QStringList{"Бирюза раскладывает очки", "Киноварь раскладывает очки"}));
}

TEST(Banner, EachBannerKeepsItsOwnFullTime) {
  FlowRig rig;
  rig.load(fixed_map({{0, 0, 0, 4}, {1, 0, 1, 8}, {4, 0, 0, 4}, {5, 0, 1, 8}}, {DOWN}));
  rig.flow.act(HumanAction::tap(0));
  rig.flow.act(HumanAction::tap(1));
  EXPECT_TRUE(rig.screens.banner);
  rig.sched.advance(0.34);
  rig.flow.act(HumanAction::tap(2));
  rig.flow.act(HumanAction::tap(3));
  EXPECT_EQ(rig.screens.banners_shown, 2);

  rig.sched.advance(0.64);  // the first banner's 0.98 s are over
  EXPECT_TRUE(rig.screens.banner);
  rig.sched.advance(0.339);
  EXPECT_TRUE(rig.screens.banner);
  rig.sched.advance(0.001);  // 0.98 s after the second one
  EXPECT_FALSE(rig.screens.banner);
}

}  // namespace
