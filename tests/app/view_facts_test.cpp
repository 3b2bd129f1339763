// The facts the view hands the screens, worked out from the match as it stands: what the
// selection may strike, where a point may go, what the fog shows, each colour's cells and dice,
// and what the hint says of the selection.
#include <gtest/gtest.h>

#include "app/support/flow_rig.h"

namespace {

using Flags = std::vector<char>;

TEST(ViewFacts, FollowTheMatchThroughATurn) {
  FlowRig rig;
  // A row under fog: the human's 3 and 1 among the computer's cells; the last cell touches no
  // cell of the human's.
  rig.load(row_map({{0, 3}, {1, 2}, {0, 1}, {1, 1}, {1, 4}}, {UP}, 0, 0, true));

  struct Step {
    const char* what;
    std::optional<HumanAction> action;
    MatchView::Pick pick;
    Flags targets, placeable;
  };
  const Step steps[] = {
      {"nothing selected", std::nullopt, MatchView::Pick::none, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
      {"the 3 selected",
       HumanAction::tap(0),
       MatchView::Pick::armed,
       {0, 1, 0, 0, 0},
       {0, 0, 0, 0, 0}},
      {"the lone die selected",
       HumanAction::tap(2),
       MatchView::Pick::lone,
       {0, 0, 0, 0, 0},
       {0, 0, 0, 0, 0}},
      {"spending",
       HumanAction::request_end(),
       MatchView::Pick::none,
       {0, 0, 0, 0, 0},
       {1, 0, 1, 0, 0}},
  };
  for (const Step& s : steps) {
    if (s.action) rig.flow.act(*s.action);
    const MatchView v = rig.flow.view();
    EXPECT_EQ(v.pick, s.pick) << s.what;
    EXPECT_EQ(v.targets, s.targets) << s.what;
    EXPECT_EQ(v.placeable, s.placeable) << s.what;
    for (int id = 0; id < 5; ++id) EXPECT_EQ(v.may_hold(id), bool(s.placeable[id])) << s.what;
    EXPECT_EQ(v.visible, (Flags{1, 1, 1, 1, 0})) << s.what;
    EXPECT_EQ(v.seat_shown, (Flags{1, 0})) << s.what;
    EXPECT_EQ(v.cell_counts, (std::vector<int>{2, 3})) << s.what;
    EXPECT_FALSE(v.may_hold(-1)) << s.what;
    EXPECT_FALSE(v.may_hold(5)) << s.what;
  }
  // A placed point counts among the dice at once.
  EXPECT_EQ(rig.flow.view().dice_counts, (std::vector<int>{4, 7}));
  rig.flow.act(HumanAction::tap(2));
  EXPECT_EQ(rig.flow.view().dice_counts, (std::vector<int>{5, 7}));
}

TEST(ViewFacts, AStrikeMovesTheCountsAndTheTargets) {
  FlowRig rig;
  rig.load(row_map({{0, 4}, {1, 1}, {1, 1}}, {UP}));
  rig.flow.act(HumanAction::tap(0));
  EXPECT_EQ(rig.flow.view().targets, (Flags{0, 1, 0}));
  rig.flow.act(HumanAction::tap(1));  // 5 against 1: taken, and the 4 on it strikes on
  const MatchView v = rig.flow.view();
  EXPECT_EQ(v.cell_counts, (std::vector<int>{2, 1}));
  EXPECT_EQ(v.selection, 1);
  EXPECT_EQ(v.targets, (Flags{0, 0, 1}));
}

TEST(ViewFacts, SymmetryIsOfferedOnlyForADuel) {
  for (const auto& [bots, allowed] : {std::pair{1, true}, {2, false}, {4, false}}) {
    FlowRig rig;
    rig.config.bots = bots;
    EXPECT_EQ(rig.flow.view().symmetric_allowed, allowed) << bots;
  }
}

}  // namespace
