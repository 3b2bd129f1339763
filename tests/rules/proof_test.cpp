// The proof's decision text: one text for each list of decisions, and nothing else read.
#include "rules/proof.h"

#include <gtest/gtest.h>

namespace {

RecordedAction act(HumanAction a, int step) {
  return {RecordedAction::Kind::act, a, step};
}

TEST(ProofText, EveryKindOfDecisionRoundTrips) {
  const std::vector<RecordedAction> decisions = {
      act(HumanAction::tap(3), 0),
      act(HumanAction::tap(-1), 0),
      act(HumanAction::request_end(), 0),
      act(HumanAction::hold(12), 0),
      act(HumanAction::undo(), 0),
      act(HumanAction::auto_spend(), 0),
      act(HumanAction::request_end(), 0),
      {RecordedAction::Kind::dialog_opened, {}, 7},
      {RecordedAction::Kind::dialog_closed, {}, 7},
      act(HumanAction::decline_stall(), 19),
      act(HumanAction::accept_stall(), 19),
      act(HumanAction::surrender(), 1000000),
  };
  const std::string text = encode_decisions(decisions);
  EXPECT_EQ(text, "t3 t-1 e h12 u a e +7 o c +12 n y +999981 s");
  EXPECT_EQ(parse_decisions(text), decisions);
  EXPECT_EQ(parse_decisions(""), std::vector<RecordedAction>{});
}

TEST(ProofText, AnythingTheEncoderNeverWritesIsRefused) {
  const char* refused[] = {
      " t3",
      "t3 ",
      "t3  e",
      "t03",
      "t",
      "h-1",
      "h",
      "e1",
      "+0 e",
      "+5",
      "+2 +3 e",
      "+-1 e",
      "x",
      "t3\ne",
      "T3",
      "t1234567890",
      "+01 e",
      "+ e",
      "o1",
      "s s2",
      "t3,e",
      "t\xd0\xb0",
      "+99999999 +1 e",
      "t2147483648",
  };
  for (const char* text : refused) EXPECT_FALSE(parse_decisions(text)) << text;
}

TEST(ProofSetup, OnlyAPortalMatchsSetupPasses) {
  MatchSetup good;
  good.size = "XXL";
  good.player_count = 5;
  good.level = "hard";
  good.difficulty = "rash";
  EXPECT_TRUE(proof_setup_valid(good));
  const std::vector<void (*)(MatchSetup&)> broken = {
      [](MatchSetup& s) { s.size = "XXXL"; },    [](MatchSetup& s) { s.player_count = 1; },
      [](MatchSetup& s) { s.player_count = 6; }, [](MatchSetup& s) { s.humans = 2; },
      [](MatchSetup& s) { s.level = "insane"; }, [](MatchSetup& s) { s.difficulty = "calm"; },
      [](MatchSetup& s) { s.first_turn = 5; },   [](MatchSetup& s) { s.first_turn = -1; },
      [](MatchSetup& s) { s.symmetry = true; },
  };
  for (std::size_t i = 0; i < broken.size(); ++i) {
    MatchSetup s = good;
    broken[i](s);
    EXPECT_FALSE(proof_setup_valid(s)) << i;
  }
}

// A proof with no decisions is a match the human never touched: it cannot have ended, since
// the human's first turn waits for them.
TEST(ProofCheck, AnOtherEngineOrALongMatchIsNotCheckedAndNothingIsNotAWin) {
  Proof proof;
  EXPECT_EQ(check_proof(proof, 5, true, 3).verdict, ProofCheck::Verdict::refused);
  proof.engine = "0000000000000000";
  EXPECT_EQ(check_proof(proof, 5, true, 3).verdict, ProofCheck::Verdict::unverified);
  proof.engine = ENGINE_SIGNATURE;
  EXPECT_EQ(check_proof(proof, 5, true, PROOF_MAX_ROUND + 1).verdict,
            ProofCheck::Verdict::unverified);
}

}  // namespace
