// The computer turn runner: one strike at a time with a pause the player can follow, waiting
// behind dialogs, the speed-up, and runs that were cancelled staying silent.
#include <gtest/gtest.h>

#include <array>

#include "app/support/flow_rig.h"

namespace {

// Three colours. Colour 1 (Киноварь) has three sure captures in row 0; colour 2 (Бирюза) has
// two in row 2, on the human's cells there; the human keeps one more cell out of reach.
MatchState three_colours() {
  return fixed_map({{0, 0, 1, 9},
                    {1, 0, 2, 1},
                    {3, 0, 1, 9},
                    {4, 0, 2, 1},
                    {6, 0, 1, 9},
                    {7, 0, 2, 1},
                    {0, 2, 2, 9},
                    {1, 2, 0, 1},
                    {3, 2, 2, 9},
                    {4, 2, 0, 1},
                    {0, 4, 0, 1}},
                   {UP}, 3);
}

int lines_starting(const QStringList& log, const QString& prefix) {
  int n = 0;
  for (const QString& line : log) n += line.startsWith(prefix);
  return n;
}

int red_strikes(const FlowRig& rig) {
  return lines_starting(rig.flow.view().log_lines, "Киноварь 9 взял");
}
int teal_strikes(const FlowRig& rig) {
  return lines_starting(rig.flow.view().log_lines, "Бирюза 9 взял");
}

// The human spends on the far cell and ends the turn; colour 1 strikes at once.
void hand_over_to_the_computers(FlowRig& rig) {
  rig.load(three_colours());
  rig.flow.act(HumanAction::request_end());
  for (int i = 0; i < 3; ++i) rig.flow.act(HumanAction::tap(10));
  rig.flow.act(HumanAction::request_end());
  ASSERT_EQ(rig.flow.view().phase, Phase::ai);
  ASSERT_EQ(rig.s().turn, 1);
  ASSERT_EQ(red_strikes(rig), 1);
}

TEST(ComputerTurn, OneStrikeThenAPauseOfAThirdOfASecond) {
  FlowRig rig;
  hand_over_to_the_computers(rig);
  EXPECT_EQ(rig.screens.banners_shown, 1);
  EXPECT_EQ(rig.screens.cues.back(), Cue::win);
  EXPECT_TRUE(rig.screens.vibrations.empty());  // computer strikes never vibrate
  EXPECT_EQ(rig.flow.view().selection, 1);      // the captured cell, holding 9
  rig.sched.advance(0.33);
  EXPECT_EQ(red_strikes(rig), 1);
  rig.sched.advance(0.01);
  EXPECT_EQ(red_strikes(rig), 2);
  rig.sched.advance(0.34);
  EXPECT_EQ(red_strikes(rig), 3);
  // The decision to end comes after the last strike's pause, and the next colour strikes in
  // the same frame.
  rig.sched.advance(0.33);
  EXPECT_EQ(rig.s().turn, 1);
  rig.sched.advance(0.01);
  EXPECT_EQ(rig.s().turn, 2);
  EXPECT_EQ(teal_strikes(rig), 1);
  EXPECT_TRUE(rig.flow.view().log_lines.contains("Киноварь +12 · фора 6"));
}

TEST(ComputerTurn, SpeedUpSkipsPausesBannersAndSoundsForThatColourOnly) {
  FlowRig rig;
  hand_over_to_the_computers(rig);
  rig.sched.advance(0.1);
  const int banners = rig.screens.banners_shown;
  const std::size_t cues = rig.screens.cues.size();

  rig.flow.act(HumanAction::request_end());  // "Ускорить"
  EXPECT_TRUE(rig.flow.view().speeding);
  EXPECT_EQ(red_strikes(rig), 1);  // the pause ends at the next frame, not at once
  rig.sched.frame();

  // The rest of colour 1's turn ran in that frame, silently but in the journal...
  EXPECT_EQ(red_strikes(rig), 3);
  // ...and colour 2 began at the normal pace: its first strike has a banner and a sound.
  EXPECT_EQ(rig.s().turn, 2);
  EXPECT_FALSE(rig.flow.view().speeding);
  EXPECT_EQ(teal_strikes(rig), 1);
  EXPECT_EQ(rig.screens.banners_shown, banners + 1);
  EXPECT_EQ(rig.screens.cues.size(), cues + 1);
  rig.sched.advance(0.33);
  EXPECT_EQ(teal_strikes(rig), 1);
  rig.sched.advance(0.02);
  EXPECT_EQ(teal_strikes(rig), 2);
}

// "Быстрые соперники": every computer turn as if "Ускорить" had been pressed at its start. The
// whole round of the computers runs inside the human's end of turn, with no frame and no timer,
// no banner and no sound; the journal still tells every strike. The human's own turn keeps its
// pace.
TEST(ComputerTurn, FastOpponentsPlayEveryTurnAtOnceSilentlyButInTheJournal) {
  FlowRig rig;
  rig.config.fast_bots = true;
  rig.load(three_colours());
  rig.flow.act(HumanAction::request_end());
  for (int i = 0; i < 3; ++i) rig.flow.act(HumanAction::tap(10));
  const int banners = rig.screens.banners_shown;
  const std::size_t cues = rig.screens.cues.size();
  const std::size_t timers = rig.sched.pending_timers();

  rig.flow.act(HumanAction::request_end());
  EXPECT_EQ(rig.flow.view().phase, Phase::play);
  EXPECT_EQ(rig.s().turn, 0);
  EXPECT_EQ(rig.s().round, 2);
  EXPECT_EQ(red_strikes(rig), 3);
  EXPECT_EQ(teal_strikes(rig), 2);
  EXPECT_TRUE(rig.flow.view().log_lines.contains("Киноварь +12 · фора 6"));
  EXPECT_EQ(rig.screens.banners_shown, banners);
  EXPECT_EQ(rig.screens.cues.size(), cues);
  EXPECT_FALSE(rig.screens.banner);
  EXPECT_EQ(rig.sched.pending_timers(), timers);
  EXPECT_EQ(rig.sched.pending_frames(), 0u);
  EXPECT_FALSE(rig.flow.view().speeding);  // the human's turn runs at the human's pace
}

// While a computer strike's banner shows, the view names its two cells and the striker, for
// the board to mark; they go with the banner, and a render follows so the board drops them.
TEST(ComputerTurn, TheStrikeOnTheBannerNamesItsCellsUntilTheBannerGoes) {
  FlowRig rig;
  hand_over_to_the_computers(rig);
  const auto marked = [&] {
    const MatchView v = rig.flow.view();
    return std::array<int, 3>{v.struck_from, v.struck_to, v.striker};
  };
  // Red's first strike: from its cell at (0, 0) onto the capture, which now holds the dice.
  EXPECT_EQ(marked(), (std::array<int, 3>{0, 1, 1}));
  rig.sched.advance(0.34);
  ASSERT_EQ(red_strikes(rig), 2);
  const std::array<int, 3> second = marked();
  EXPECT_EQ(second[2], 1);
  EXPECT_NE(second, (std::array<int, 3>{0, 1, 1}));
  EXPECT_EQ(rig.owner(second[0]), 1);
  EXPECT_EQ(rig.owner(second[1]), 1);

  // Behind the pause dialog the computer waits, and the banner runs out.
  rig.screens.open_pause();
  rig.sched.advance(MatchFlow::BANNER_SECONDS - 0.01);
  EXPECT_EQ(marked(), second);
  const int renders = rig.screens.renders;
  rig.sched.advance(0.02);
  EXPECT_FALSE(rig.screens.banner);
  EXPECT_EQ(marked(), (std::array<int, 3>{-1, -1, -1}));
  EXPECT_EQ(rig.screens.renders, renders + 1);

  // The menu drops them as well, and so does a new match.
  rig.flow.close_modal();
  rig.sched.advance(0.08);
  ASSERT_EQ(red_strikes(rig), 3);
  EXPECT_EQ(marked()[2], 1);
  rig.flow.to_menu();
  EXPECT_EQ(marked(), (std::array<int, 3>{-1, -1, -1}));
}

// The human's own strike is on the banner too, but the player made it: nothing to follow.
TEST(ComputerTurn, TheHumansStrikeMarksNothing) {
  FlowRig rig;
  rig.load(row_map({{0, 5}, {1, 1}}));
  rig.flow.act(HumanAction::tap(0));
  rig.flow.act(HumanAction::tap(1));
  ASSERT_TRUE(rig.screens.banner);
  EXPECT_EQ(rig.flow.view().struck_from, -1);
  EXPECT_EQ(rig.flow.view().striker, -1);
}

TEST(ComputerTurn, WaitsBehindTheDialogAndGoesOnAtTheNextCheck) {
  FlowRig rig;
  hand_over_to_the_computers(rig);
  rig.screens.open_pause();
  rig.sched.advance(2.0);
  EXPECT_EQ(red_strikes(rig), 1);
  EXPECT_EQ(rig.flow.view().phase, Phase::ai);

  rig.flow.close_modal();  // "Продолжить"
  EXPECT_FALSE(rig.screens.modal);
  EXPECT_EQ(red_strikes(rig), 1);
  rig.sched.advance(0.08);
  EXPECT_EQ(red_strikes(rig), 2);
}

TEST(ComputerTurn, MenuCancelsTheRunAndANewMatchIsNotDisturbedByIt) {
  FlowRig rig;
  hand_over_to_the_computers(rig);
  rig.flow.to_menu();  // "В меню" in the pause dialog: the run stops (below)
  EXPECT_EQ(rig.flow.view().phase, Phase::menu);
  EXPECT_FALSE(rig.screens.awake);

  const std::vector<Cell> abandoned = rig.s().cells;
  rig.sched.advance(2.0);
  for (std::size_t i = 0; i < abandoned.size(); ++i) {
    EXPECT_EQ(rig.s().cells[i].owner, abandoned[i].owner);
    EXPECT_EQ(rig.s().cells[i].dice, abandoned[i].dice);
  }
  EXPECT_EQ(red_strikes(rig), 1);

  rig.config.size = "S";
  rig.flow.act(HumanAction::start(7));  // "Начать партию"
  const std::vector<Cell> fresh = rig.s().cells;
  const QStringList journal = rig.flow.view().log_lines;
  rig.sched.advance(3.0);
  EXPECT_EQ(rig.flow.view().phase, Phase::play);
  EXPECT_EQ(rig.flow.view().log_lines, journal);
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    EXPECT_EQ(rig.s().cells[i].owner, fresh[i].owner);
    EXPECT_EQ(rig.s().cells[i].dice, fresh[i].dice);
  }
}

TEST(ComputerTurn, AnOutdatedRunNeverStrikesAgainEvenWhenItsColourIsOnTurnOnceMore) {
  FlowRig rig;
  hand_over_to_the_computers(rig);
  rig.sched.advance(0.2);  // the old run is 0.14 s short of its next strike
  rig.flow.to_menu();
  // The same position again, and the same colour on turn, in a new run.
  hand_over_to_the_computers(rig);
  rig.sched.advance(0.3);
  EXPECT_EQ(red_strikes(rig), 1);
  rig.sched.advance(0.04);
  EXPECT_EQ(red_strikes(rig), 2);
}

TEST(ComputerTurn, StallOfferOpenedMidTurnHoldsTheRunUntilAnswered) {
  FlowRig rig;
  // Colour 1 opens; its one strike recaptures cell 0 and completes the trade of cells 0 and 1,
  // after which nobody can strike anything.
  rig.load(row_map({{0, 1}, {1, 3}, {1, 1}, {0, 1}}, {UP}, 0, 1), {{1, 0}, {0, 1}, {1, 0}});
  ASSERT_EQ(rig.owner(0), 1);
  ASSERT_TRUE(rig.flow.view().stall_open);
  EXPECT_EQ(rig.screens.title, "Поле остановилось");
  EXPECT_EQ(
      rig.screens.lines,
      (QStringList{"Две соседние клетки только переходят из рук в руки, других захватов нет.",
                   "Можно закончить: победит Киноварь, 3 очка.", "Малахит — 1, Киноварь — 3"}));
  EXPECT_EQ(rig.screens.buttons,
            (std::vector<ModalButton>{{"Закончить", DialogAct::stall_yes},
                                      {"Играть дальше", DialogAct::stall_no}}));

  rig.sched.advance(1.0);
  EXPECT_EQ(rig.flow.view().phase, Phase::ai);
  EXPECT_EQ(rig.s().turn, 1);
  EXPECT_EQ(rig.flow.view().log_lines.size(), 1);

  EXPECT_TRUE(rig.flow.match_act(DialogAct::stall_yes));
  EXPECT_EQ(rig.flow.view().phase, Phase::over);
  EXPECT_EQ(rig.screens.title, "Поражение");
  EXPECT_EQ(rig.screens.lines.value(0),
            "Две клетки ходили из рук в руки. Больше очков у Киноварь: 3.");
  rig.sched.advance(1.0);
  EXPECT_EQ(rig.flow.view().log_lines.size(), 1);  // the run never ended its turn
  EXPECT_EQ(rig.screens.titles, (std::vector<QString>{"Поле остановилось", "Поражение"}));
}

TEST(ComputerTurn, CapturingTheHumansLastCellEndsTheMatchWithoutAPause) {
  FlowRig rig;
  rig.load(row_map({{0, 1}, {1, 5}, {1, 1}}, {UP}, 0, 1));
  EXPECT_EQ(rig.flow.view().phase, Phase::over);
  EXPECT_EQ(rig.screens.title, "Поражение");
  EXPECT_EQ(rig.screens.lines.value(0), "Ваши клетки закончились.");
  EXPECT_EQ(rig.sched.pending_frames(), 0u);
  EXPECT_EQ(rig.stats.losses, 1);
}

TEST(ComputerTurn, TapsAndHoldsDuringTheComputersTurnDoNothing) {
  FlowRig rig;
  hand_over_to_the_computers(rig);
  const std::vector<Cell> before = rig.s().cells;
  rig.flow.act(HumanAction::tap(10));
  rig.flow.act(HumanAction::hold(10));
  rig.flow.act(HumanAction::undo());
  rig.flow.act(HumanAction::auto_spend());
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(rig.s().cells[i].dice, before[i].dice);
  EXPECT_EQ(rig.flow.view().phase, Phase::ai);
}

}  // namespace
