// The offer to end a match that only trades two cells back and forth: when it opens, its
// verdict, accepting, declining and the mute on the declined pair.
#include <gtest/gtest.h>

#include <QFile>

#include "app/support/flow_rig.h"

namespace {

using Captures = std::vector<Flip>;

// Four cells in a row owned alternately by the human and colour 1, one die each.
MatchState alternating_row(int third_cell_dice = 1) {
  return row_map({{0, 1}, {1, 1}, {0, third_cell_dice}, {1, 1}});
}

// The human's strike from cell 0 (two dice) takes cell 1 (one die), after cell 1 and cell 0
// have changed hands three times: the fourth capture of the trade, made in play.
MatchState strike_row() {
  return row_map({{0, 2}, {1, 1}, {0, 1}, {1, 1}});
}
const Captures THREE_OF_A_TRADE = {{0, 1}, {1, 0}, {0, 1}};

TEST(StallOffer, TradedPairOnAStillBoardIsOfferedAsATie) {
  FlowRig rig;
  rig.load(alternating_row(), {{1, 0}, {0, 1}, {1, 0}});
  EXPECT_FALSE(rig.screens.modal);
  rig.load(alternating_row(), {{1, 0}, {0, 1}, {1, 0}, {0, 1}});

  ASSERT_TRUE(rig.flow.view().stall_open);
  EXPECT_TRUE(rig.flow.view().stall_tied);
  EXPECT_EQ(rig.flow.view().stall_leader, 0);
  EXPECT_EQ(rig.screens.title, "Поле остановилось");
  EXPECT_EQ(rig.screens.lines.value(1), "Очки равны. Можно закончить партию вничью.");
  EXPECT_EQ(rig.screens.lines.value(2), "Малахит — 2, Киноварь — 2");

  rig.flow.act(HumanAction::decline_stall());
  EXPECT_EQ(rig.flow.view().stall_muted, "0:1");
  EXPECT_FALSE(rig.flow.view().stall_open);
  EXPECT_FALSE(rig.screens.modal);
  EXPECT_EQ(rig.flow.view().phase, Phase::play);
}

TEST(StallOffer, OpensOnlyForATradeOfTwoCellsByTwoColoursWithNothingElseToStrike) {
  struct Case {
    const char* name;
    int third_cell_dice;
    Captures captures;
    bool offered;
  };
  const Case cases[] = {
      {"the trade", 1, {{1, 0}, {0, 1}, {1, 0}, {0, 1}}, true},
      {"a strike elsewhere exists", 8, {{1, 0}, {0, 1}, {1, 0}, {0, 1}}, false},
      {"one colour took both cells", 1, {{1, 0}, {0, 0}, {1, 0}, {0, 0}}, false},
      {"one cell only", 1, {{1, 0}, {1, 1}, {1, 0}, {1, 1}}, false},
      {"three of one cell", 1, {{1, 0}, {0, 1}, {1, 0}, {1, 1}}, false},
      {"older captures elsewhere do not count",
       1,
       {{3, 0}, {2, 1}, {1, 0}, {0, 1}, {1, 0}, {0, 1}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlowRig rig;
    rig.load(alternating_row(c.third_cell_dice), c.captures);
    EXPECT_EQ(rig.flow.view().stall_open, c.offered);
    EXPECT_EQ(rig.screens.modal, c.offered);
  }
}

TEST(StallOffer, OpensAfterTheCaptureThatCompletesTheTrade) {
  FlowRig rig;
  rig.load(strike_row(), THREE_OF_A_TRADE);
  EXPECT_FALSE(rig.screens.modal);
  rig.flow.act(HumanAction::tap(0));
  rig.flow.act(HumanAction::tap(1));
  ASSERT_EQ(rig.owner(1), 0);
  EXPECT_TRUE(rig.flow.view().stall_open);
  EXPECT_EQ(rig.screens.title, "Поле остановилось");
  EXPECT_EQ(rig.flow.view().flips.size(), 4u);
}

TEST(StallOffer, StrikesThatCaptureNothingAreNotRecorded) {
  FlowRig rig;
  // Cell 0's three dice strike down to two against cell 1's five: a chip.
  rig.load(row_map({{0, 3}, {1, 5}}, {DOWN}), THREE_OF_A_TRADE);
  rig.flow.act(HumanAction::tap(0));
  rig.flow.act(HumanAction::tap(1));
  ASSERT_EQ(rig.dice(1), 3);
  EXPECT_EQ(rig.flow.view().flips.size(), 3u);
  EXPECT_FALSE(rig.screens.modal);
}

TEST(StallOffer, DecliningMutesThePairAndTheOfferWaitsForANewTrade) {
  FlowRig rig;
  rig.load(alternating_row(), {{1, 0}, {0, 1}, {1, 0}, {0, 1}});
  rig.flow.act(HumanAction::decline_stall());
  ASSERT_EQ(rig.flow.view().stall_muted, "0:1");
  // The same trade does not come back at the next look (the dialog closing asks again).
  rig.screens.open_pause();
  rig.flow.close_modal();
  EXPECT_FALSE(rig.screens.modal);
  EXPECT_EQ(rig.flow.view().stall_muted, "0:1");
}

TEST(StallOffer, MemoryKeepsTheTwelveNewestCaptures) {
  FlowRig rig;
  Captures twenty;
  for (int i = 0; i < 20; ++i) twenty.push_back({i % 4, i % 2});
  rig.load(row_map({{0, 1}, {1, 1}, {0, 8}, {1, 1}}), twenty);  // a strike elsewhere: never offered
  ASSERT_EQ(rig.flow.view().flips.size(), 12u);
  EXPECT_EQ(rig.flow.view().flips.front().id, 8 % 4);
  EXPECT_EQ(rig.flow.view().flips.back().id, 19 % 4);
}

// Two colours, `human` cells and `computer` cells in a row; the trade is between the two cells
// where the colours meet.
MatchState score_row(int human, int computer) {
  PartsSetup parts;
  for (int i = 0; i < human + computer; ++i) parts.cells.push_back({0, i, 0, i < human ? 0 : 1, 1});
  parts.seed = 7;
  return Sim::from_parts(parts);
}

TEST(StallOffer, AcceptingATieIsADrawThatCountsNothing) {
  FlowRig rig;
  rig.load(score_row(7, 7), {{7, 0}, {6, 1}, {7, 0}, {6, 1}});
  ASSERT_TRUE(rig.flow.view().stall_tied);
  EXPECT_TRUE(rig.flow.match_act(DialogAct::stall_yes));
  EXPECT_FALSE(rig.flow.view().stall_open);
  EXPECT_EQ(rig.screens.title, "Ничья");
  EXPECT_EQ(rig.stats, records::Stats{});
  EXPECT_TRUE(rig.hall.isEmpty());
  EXPECT_TRUE(QFile::exists(rig.store_path()));
}

TEST(StallOffer, AcceptingWhileTheHumanLeadsIsAWin) {
  FlowRig rig;
  rig.load(score_row(12, 9), {{12, 0}, {11, 1}, {12, 0}, {11, 1}});
  ASSERT_TRUE(rig.flow.view().stall_open);
  EXPECT_FALSE(rig.flow.view().stall_tied);
  EXPECT_EQ(rig.flow.view().stall_leader, 0);
  EXPECT_EQ(rig.screens.lines.value(1), "Можно закончить: победит Малахит, 12 очков.");
  EXPECT_EQ(rig.screens.lines.value(2), "Малахит — 12, Киноварь — 9");

  rig.flow.act(HumanAction::accept_stall());
  EXPECT_EQ(rig.screens.title, "Победа");
  EXPECT_EQ(rig.screens.lines.value(0), "Две клетки ходили из рук в руки. Больше очков у вас: 12.");
  EXPECT_EQ(rig.stats.wins, 1);
  EXPECT_EQ(rig.stats.easy_wins, 1);
}

TEST(StallOffer, ADueOfferWaitsBehindAnotherDialog) {
  FlowRig rig;
  rig.load(strike_row(), THREE_OF_A_TRADE);
  rig.screens.open_pause();
  rig.flow.act(HumanAction::tap(0));  // a capture under the dialog (Enter and taps reach
  rig.flow.act(HumanAction::tap(1));  // the match; the flow does not stop them)
  ASSERT_EQ(rig.owner(1), 0);
  EXPECT_EQ(rig.screens.title, "Пауза");
  EXPECT_FALSE(rig.flow.view().stall_open);

  rig.flow.close_modal();  // "Продолжить" or Esc
  EXPECT_TRUE(rig.flow.view().stall_open);
  EXPECT_EQ(rig.screens.title, "Поле остановилось");
}

TEST(StallOffer, ClosingTheOfferDeclinesIt) {
  FlowRig rig;
  rig.load(alternating_row(), {{1, 0}, {0, 1}, {1, 0}, {0, 1}});
  rig.flow.close_modal();
  EXPECT_EQ(rig.flow.view().stall_muted, "0:1");
  EXPECT_FALSE(rig.screens.modal);
}

TEST(StallOffer, AnotherDialogReplacesTheOfferWithoutMutingIt) {
  FlowRig rig;
  rig.load(alternating_row(), {{1, 0}, {0, 1}, {1, 0}, {0, 1}});
  rig.screens.open_pause();
  EXPECT_FALSE(rig.flow.view().stall_open);
  rig.flow.act(HumanAction::accept_stall());  // the offer is no longer showing
  EXPECT_EQ(rig.flow.view().phase, Phase::play);
  EXPECT_EQ(rig.flow.view().stall_muted, "");
  rig.flow.close_modal();  // the pause goes, the offer comes back
  EXPECT_TRUE(rig.flow.view().stall_open);
}

TEST(StallOffer, IsLookedForAtEveryTurnStart) {
  FlowRig rig;
  rig.load(alternating_row(), {{1, 0}, {0, 1}, {1, 0}, {0, 1}});
  EXPECT_TRUE(rig.flow.view().stall_open);
}

// Every cell holds nine dice and the firm computer never strikes: the human's turns come and
// go with nothing taken. `human` and `computer` cells in a row.
MatchState full_row(int human, int computer) {
  PartsSetup parts;
  for (int i = 0; i < human + computer; ++i) parts.cells.push_back({0, i, 0, i < human ? 0 : 1, 9});
  parts.seed = 7;
  parts.rand = Sim::mulberry32(7);
  return Sim::from_parts(parts);
}

TEST(StallOffer, AFullBoardNobodyStrikesOnIsOfferedAtTheNextHumanTurn) {
  FlowRig rig;
  rig.load(full_row(4, 3));
  EXPECT_FALSE(rig.screens.modal);           // the first turn start on a full board only notes it
  rig.flow.act(HumanAction::request_end());  // nothing to place: the computer's turn, and back
  ASSERT_EQ(rig.s().round, 2);
  ASSERT_TRUE(rig.flow.view().stall_open);
  EXPECT_EQ(rig.screens.title, "Поле остановилось");
  EXPECT_EQ(rig.screens.lines.value(0), "Все клетки заполнены, и никто не нападает.");
  EXPECT_EQ(rig.screens.lines.value(1), "Можно закончить: победит Малахит, 4 очка.");
  EXPECT_EQ(rig.screens.lines.value(2), "Малахит — 4, Киноварь — 3");
  EXPECT_EQ(rig.screens.button_texts(), (QStringList{"Закончить", "Играть дальше"}));

  rig.flow.act(HumanAction::accept_stall());
  EXPECT_EQ(rig.screens.title, "Победа");
  EXPECT_EQ(rig.screens.lines.value(0),
            "Все клетки заполнены, никто не нападал. Больше очков у вас: 4.");
  EXPECT_EQ(rig.stats.wins, 1);
}

TEST(StallOffer, AFullBoardsResultLinesForALossAndADraw) {
  const struct {
    int human, computer;
    const char* headline;
    const char* detail;
  } cases[] = {
      {3, 4, "Поражение", "Все клетки заполнены, никто не нападал. Больше очков у Киноварь: 4."},
      {3, 3, "Ничья", "Все клетки заполнены, никто не нападал, очки на поле равны."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headline);
    FlowRig rig;
    rig.load(full_row(c.human, c.computer));
    rig.flow.act(HumanAction::request_end());
    ASSERT_TRUE(rig.flow.view().stall_open);
    rig.flow.act(HumanAction::accept_stall());
    EXPECT_EQ(rig.screens.title, c.headline);
    EXPECT_EQ(rig.screens.lines.value(0), c.detail);
  }
}

TEST(StallOffer, PlayingOnPastAFullBoardMutesItUntilTheNextStrike) {
  FlowRig rig;
  rig.load(full_row(4, 3));
  rig.flow.act(HumanAction::request_end());
  ASSERT_TRUE(rig.flow.view().stall_open);
  EXPECT_TRUE(rig.flow.match_act(DialogAct::stall_no));
  EXPECT_FALSE(rig.screens.modal);
  for (int turn = 0; turn < 3; ++turn) {
    rig.flow.act(HumanAction::request_end());
    EXPECT_FALSE(rig.screens.modal) << "round " << rig.s().round;
  }
  EXPECT_EQ(rig.s().round, 5);
}

// Firm and master computers never strike into nines, so a player who played on must be asked
// again: five rounds after "Играть дальше", and five after the next.
TEST(StallOffer, AFullBoardPlayedOnIsOfferedAgainEveryFiveRounds) {
  FlowRig rig;
  rig.load(full_row(4, 3));
  std::vector<int> offered;
  for (int turn = 0; turn < 14 && rig.flow.phase() != Phase::over; ++turn) {
    rig.flow.act(HumanAction::request_end());
    rig.sched.advance(1.0, 0.05);
    if (!rig.flow.view().stall_open) {
      EXPECT_FALSE(rig.screens.modal) << "round " << rig.s().round;
      continue;
    }
    offered.push_back(rig.s().round);
    EXPECT_EQ(rig.screens.lines.value(0), "Все клетки заполнены, и никто не нападает.");
    EXPECT_EQ(rig.screens.button_texts(), (QStringList{"Закончить", "Играть дальше"}));
    EXPECT_TRUE(rig.flow.match_act(DialogAct::stall_no));
  }
  EXPECT_EQ(offered, (std::vector<int>{2, 7, 12}));
  EXPECT_EQ(rig.s().round, 15);
  EXPECT_EQ(rig.flow.match()->strikes(), 0);
  EXPECT_EQ(rig.flow.record().revision, RULES_REVISION);
}

}  // namespace
