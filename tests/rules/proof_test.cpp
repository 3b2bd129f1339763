// The proof's decision text: one text for each list of decisions, and nothing else read.
#include "rules/proof.h"

#include <gtest/gtest.h>

#include "support/scripted_match.h"

namespace {

RecordedAction act(HumanAction a, int step) {
  return {RecordedAction::Kind::act, a, step};
}

// Equality is checked in both directions, text and list, so a change to either the writer or the
// reader shows up here. The list holds a tap on -1, repeated steps and a step of a million.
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
  // Steps are written as the distance from the decision before, and a distance of zero is left
  // out. Steps 7, 7, 19, 19, 1000000 therefore give +7, nothing, +12, nothing, +999981.
  EXPECT_EQ(text, "t3 t-1 e h12 u a e +7 o c +12 n y +999981 s");
  EXPECT_EQ(parse_decisions(text), decisions);
  EXPECT_EQ(parse_decisions(""), std::vector<RecordedAction>{});
  EXPECT_TRUE(decisions_readable(text));
  EXPECT_TRUE(decisions_readable(""));
}

TEST(ProofText, AnythingTheEncoderNeverWritesIsRefused) {
  // Each text differs from a writable one in some small way: a stray blank, a leading zero, a
  // distance of zero, a distance with no decision right after it, a number on a letter that takes
  // none. A tap may name -1 but a hold may not, and 2147483648 is one more than a 32-bit int
  // holds. A good start does not help: "s s2" fails as a whole.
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
  for (const char* text : refused) {
    EXPECT_FALSE(parse_decisions(text)) << text;
    EXPECT_FALSE(decisions_readable(text)) << text;
  }
}

TEST(ProofSetup, OnlyAPortalMatchsSetupPasses) {
  // The unspoilt setup has to pass first, otherwise the refusals below would prove nothing about
  // the field each one spoils.
  MatchSetup good;
  good.size = Size::XXL;
  good.player_count = 5;
  good.level = Level::hard;
  good.difficulty = Character::rash;
  EXPECT_TRUE(proof_setup_valid(good));
  // Every entry spoils one field of a fresh copy. With five players the seats are 0 to 4, so a
  // first turn of 5 is just past the end, and symmetry fails because this is no duel.
  const std::vector<void (*)(MatchSetup&)> broken = {
      [](MatchSetup& s) { s.size = Size(5); },   [](MatchSetup& s) { s.player_count = 1; },
      [](MatchSetup& s) { s.player_count = 6; }, [](MatchSetup& s) { s.humans = 2; },
      [](MatchSetup& s) { s.level = Level(3); }, [](MatchSetup& s) { s.difficulty = Character(3); },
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
  // The right engine is put back so that the round alone can make this one unverified.
  proof.engine = ENGINE_SIGNATURE;
  EXPECT_EQ(check_proof(proof, 5, true, PROOF_MAX_ROUND + 1).verdict,
            ProofCheck::Verdict::unverified);
}

// The portal plays a proof from its text, reading each decision as the replay reaches it: the
// same verdict, at the same cost, as from the list, for matches that hold and ones that do not.
TEST(ProofCheck, TheTextReadAsTheReplayGoesPlaysAsItsList) {
  // Counts the matches that were decided, not the seeds tried: the loop goes on through the seeds
  // until four have a winner.
  int played = 0;
  for (std::int64_t seed = 1; played < 4; ++seed) {
    MatchSetup setup;
    setup.size = Size::S;
    setup.player_count = 2;
    setup.level = Level::easy;
    setup.difficulty = Character::firm;
    setup.seed = seed;
    const test_support::ScriptedMatch m = test_support::play_scripted(setup, 60);
    // A match without a result, or a tied one, has no winner to claim.
    if (!m.result || m.result->tied) continue;
    ++played;
    // Read without a check because the setup is given no play seed; a match that has one yields no
    // proof.
    const Proof proof = *proof_of(m.record);
    const std::string text = encode_decisions(proof.decisions);
    const bool won = m.result->winner == m.holder;
    // One true claim and three false ones: the opposite outcome, a round too many, and a round
    // beyond the cap. The last must come out as unverified, not refused, so the cap takes
    // precedence over the mismatch.
    const struct {
      bool won;
      int round;
      ProofCheck::Verdict verdict;
    } claims[] = {
        {won, m.round, ProofCheck::Verdict::verified},
        {!won, m.round, ProofCheck::Verdict::refused},
        {won, m.round + 1, ProofCheck::Verdict::refused},
        {won, PROOF_MAX_ROUND + 1, ProofCheck::Verdict::unverified},
    };
    for (const auto& claim : claims) {
      const ProofCheck listed = check_proof(proof, seed, claim.won, claim.round);
      const ProofCheck streamed = check_proof(proof, text, seed, claim.won, claim.round);
      EXPECT_EQ(listed.verdict, claim.verdict) << seed << " " << claim.round;
      EXPECT_EQ(streamed.verdict, listed.verdict) << seed << " " << claim.round;
      // The reason and the step count must agree too, since two refusals could share a verdict and
      // still have stopped at different places.
      EXPECT_EQ(streamed.why, listed.why) << seed;
      EXPECT_EQ(streamed.steps, listed.steps) << seed;
    }
    // A played match costs at least its decisions and the computer's moves.
    const ProofCheck check = check_proof(proof, text, seed, won, m.round);
    EXPECT_GE(check.steps, static_cast<int>(proof.decisions.size()) + 1) << seed;
  }
}

}  // namespace
