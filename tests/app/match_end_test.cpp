// The report of a finished match carries its proof only when the proof holds: a match played
// from its setup proves the result it ended in, and nothing else.
#include <gtest/gtest.h>

#include "app/support/flow_rig.h"

namespace {

TEST(MatchEndReport, CarriesAProofOnlyWhereItHolds) {
  struct Case {
    const char* what;
    bool from_setup;  // begun from its seed and given up; else a prepared board won at once
    bool claimed_won;
    bool proof;
  };
  // Each match ends in its first round.
  const Case cases[] = {
      {"a match from its seed, reported as it ended", true, false, true},
      {"a match from its seed, reported as a win it was not", true, true, false},
      {"a prepared board won in one strike, which its seed does not play", false, true, false},
  };
  for (const Case& c : cases) {
    FlowRig rig;
    if (c.from_setup) {
      rig.flow.act(HumanAction::start(7));
      rig.screens.open_pause();
      ASSERT_TRUE(rig.flow.match_act(DialogAct::surrender)) << c.what;
    } else {
      rig.load(row_map({{0, 3}, {1, 1}}));
      rig.flow.act(HumanAction::tap(0));
      rig.flow.act(HumanAction::tap(1));
    }
    ASSERT_EQ(rig.flow.phase(), Phase::over) << c.what;

    const std::optional<MatchEndReport> report = rig.flow.report(c.claimed_won);
    ASSERT_TRUE(report) << c.what;
    EXPECT_EQ(report->won, c.claimed_won) << c.what;
    EXPECT_EQ(report->seed, rig.s().setup.seed) << c.what;
    EXPECT_EQ(report->round, 1) << c.what;
    EXPECT_EQ(report->proof.has_value(), c.proof) << c.what;
    if (report->proof) {
      EXPECT_EQ(check_proof(*report->proof, report->seed, c.claimed_won, report->round).verdict,
                ProofCheck::Verdict::verified)
          << c.what;
    }
  }
}

TEST(MatchEndReport, NoneBeforeAnyMatch) {
  FlowRig rig;
  EXPECT_FALSE(rig.flow.report(true));
}

}  // namespace
