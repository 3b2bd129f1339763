// A saved match played again: where it lands decides whether the game offers to go on with it.
#include <gtest/gtest.h>

#include "rules/replay.h"
#include "support/scripted_match.h"

namespace {

struct Saved {
  MatchRecord record;
  int steps = 0;
  std::uint64_t digest = 0;
};

// A match left in its fourth round (or, with `to_the_end`, played out), saved where a replay
// of its decisions lands.
Saved saved(bool to_the_end = false) {
  MatchSetup setup;
  setup.size = Size::S;
  setup.player_count = 3;
  setup.seed = 41;
  test_support::Script script;
  if (!to_the_end) script.stop_after_round = 3;
  const test_support::ScriptedMatch played = test_support::play_scripted(setup, script);
  Saved out{played.record};
  Match match(setup);
  match.begin();
  Replay::play(match, out.record.actions);
  out.steps = match.steps();
  out.digest = match_digest(match);
  return out;
}

TEST(Resume, ASaveGoesOnOnlyWhereItWasTaken) {
  using Fit = Resumed::Fit;
  struct Case {
    const char* why;
    void (*spoil)(Saved&);
    Fit want;
  };
  const Case cases[] = {
      {"as it was taken", [](Saved&) {}, Fit::resumes},
      {"another engine's digest", [](Saved& s) { s.digest ^= 1; }, Fit::foreign},
      {"a step the replay never stops at", [](Saved& s) { s.steps += 1; }, Fit::foreign},
      {"a decision on a cell beyond the map",
       [](Saved& s) { s.record.actions.back().action.cell = 10000; }, Fit::foreign},
      {"a decision on a cell before the first",
       [](Saved& s) { s.record.actions.front().action.cell = -2; }, Fit::foreign},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Saved s = saved();
    ASSERT_FALSE(s.record.actions.empty());
    c.spoil(s);
    const Resumed r = Replay::resume(s.record, s.steps, s.digest);
    EXPECT_EQ(r.fit, c.want);
    EXPECT_EQ(r.match.has_value(), c.want == Fit::resumes);
    if (r.match) {
      EXPECT_EQ(match_digest(*r.match), s.digest);
      EXPECT_EQ(r.match->steps(), s.steps);
    }
  }
}

TEST(Resume, AMatchThatHadEndedIsDecided) {
  const Saved s = saved(true);
  const Resumed r = Replay::resume(s.record, s.steps, s.digest);
  EXPECT_EQ(r.fit, Resumed::Fit::decided);
  EXPECT_FALSE(r.match);
}

TEST(Resume, ADialogLeftOpenIsClosedAndTheMatchGoesOn) {
  Saved s = saved();
  // Opened where the computer had left the match for the human, as the game records it.
  const int step = s.steps;
  s.record.actions.push_back({RecordedAction::Kind::dialog_opened, {}, step});
  Match match(s.record.setup);
  match.begin();
  Replay::play(match, s.record.actions, s.steps);
  const Resumed r = Replay::resume(s.record, s.steps, match_digest(match));
  ASSERT_EQ(r.fit, Resumed::Fit::resumes);
  ASSERT_EQ(r.record.actions.size(), s.record.actions.size() + 1);
  EXPECT_EQ(r.record.actions.back(),
            (RecordedAction{RecordedAction::Kind::dialog_closed, {}, step}));
}

}  // namespace
