// A match played again by the engine alone, from the flow's record of it: the same board, the
// same journal and the same result as the flow reached with its time, dialogs and screens.
#include "rules/replay.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "app/support/random_human.h"

namespace {

struct Played {
  MatchRecord record;
  const Match* match = nullptr;
};

// Whole random matches through the flow, each checked against its replay. A match left for the
// menu is not compared: the flow stopped its computer mid-turn, where no decision pins it.
TEST(Replay, LandsOnTheFlowsBoardJournalAndResult) {
  int compared = 0;
  int offers = 0;
  int dialogs = 0;
  for (std::uint32_t person = 1; person <= 200; ++person) {
    SCOPED_TRACE(person);
    FlowRig rig;
    RandomHuman human(person);
    human.choose_config(rig.config);
    rig.next_random = std::uint32_t(human.rng());
    rig.flow.act(HumanAction::start());
    for (int steps = 0;
         steps < 100000 && rig.flow.phase() != Phase::over && rig.flow.phase() != Phase::menu;
         ++steps)
      human.step(rig);
    if (rig.flow.phase() != Phase::over) continue;
    ++compared;

    const MatchRecord& record = rig.flow.record();
    const Match& flown = *rig.flow.match();
    for (const RecordedAction& a : record.actions) dialogs += a.kind != RecordedAction::Kind::act;
    for (const QString& t : rig.screens.titles) offers += t == "Поле остановилось";

    const ReplayEnd again = Replay::play(record);
    EXPECT_EQ(again.phase, Phase::over);
    EXPECT_EQ(again.result, flown.result());
    EXPECT_EQ(again.steps, flown.steps());
    EXPECT_EQ(again.state.turn, flown.state().turn);
    EXPECT_EQ(again.state.round, flown.state().round);
    ASSERT_EQ(again.state.cells.size(), flown.state().cells.size());
    for (std::size_t i = 0; i < again.state.cells.size(); ++i) {
      EXPECT_EQ(again.state.cells[i].owner, flown.state().cells[i].owner) << "cell " << i;
      EXPECT_EQ(again.state.cells[i].dice, flown.state().cells[i].dice) << "cell " << i;
    }
    EXPECT_EQ(again.journal, flown.journal());
    // The flow's journal lines are the newest of those events, in its words.
    QStringList lines;
    for (const JournalEvent& e : again.journal) lines.prepend(match_texts::journal_line(e));
    EXPECT_EQ(lines.mid(0, MatchFlow::LOG_LIMIT), rig.flow.view().log_lines);
  }
  // The random person reaches the cases that pin a decision inside a computer turn.
  EXPECT_GE(compared, 150);
  std::printf("replay: %d matches compared, %d stall offers, %d dialog marks\n", compared, offers,
              dialogs);
  EXPECT_GT(offers, 0);
  EXPECT_GT(dialogs, 0);
}

// A prepared match replays from its state and the decisions the flow recorded for it.
TEST(Replay, StartsFromAPreparedMatchToo) {
  FlowRig rig;
  const MatchState board = row_map({{0, 3}, {1, 1}, {1, 2}, {0, 2}}, {UP, DOWN, UP});
  rig.load(board);
  rig.flow.act(HumanAction::tap(0));
  rig.flow.act(HumanAction::tap(1));
  rig.flow.act(HumanAction::request_end());
  rig.flow.act(HumanAction::hold(3));
  rig.flow.act(HumanAction::request_end());
  rig.sched.advance(5.0);

  MatchState fresh = row_map({{0, 3}, {1, 1}, {1, 2}, {0, 2}}, {UP, DOWN, UP});
  fresh.setup.seed = fresh.seed;
  fresh.setup.size = fresh.size;
  Match replayed(std::move(fresh), {});
  replayed.begin();
  const ReplayEnd again = Replay::play(replayed, rig.flow.record().actions);
  const Match& flown = *rig.flow.match();
  EXPECT_EQ(again.phase, flown.phase());
  EXPECT_EQ(again.journal, flown.journal());
  EXPECT_FALSE(again.journal.empty());
  for (std::size_t i = 0; i < again.state.cells.size(); ++i) {
    EXPECT_EQ(again.state.cells[i].owner, flown.state().cells[i].owner);
    EXPECT_EQ(again.state.cells[i].dice, flown.state().cells[i].dice);
  }
}

}  // namespace
