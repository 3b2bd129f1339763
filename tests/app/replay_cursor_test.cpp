// The viewer's cursor on a whole match its record plays: the moments it counts, the turn and
// round jumps, the journal it tells, and a record of the old rules.
#include "app/replay_cursor.h"

#include <gtest/gtest.h>

#include "rules/ai.h"

namespace {

// A match where the human strikes as the opponent policy would and spends at random, with a
// dialog opened and closed on the way, to its end.
MatchRecord played(std::int64_t seed, int revision = RULES_REVISION) {
  MatchRecord record;
  record.revision = revision;
  record.setup = {Size::S, 3, 1, Character::rash, Level::easy, false, false, seed, 0};
  Match m(record.setup, MatchRules::of_revision(revision));
  m.begin();
  auto note = [&](HumanAction a) {
    record.actions.push_back({RecordedAction::Kind::act, a, m.steps()});
    m.act(a);
  };
  for (int guard = 0; guard < 100000 && !m.result(); ++guard) {
    if (m.offer_open()) {
      note(HumanAction::accept_stall());
    } else if (m.phase() == Phase::play) {
      const AiAction a = Ai::choose(m.state());
      if (a.type == AiAction::Type::attack) {
        note(HumanAction::tap(a.from));
        note(HumanAction::tap(a.to));
      } else {
        record.actions.push_back({RecordedAction::Kind::dialog_opened, {}, m.steps()});
        record.actions.push_back({RecordedAction::Kind::dialog_closed, {}, m.steps()});
        note(HumanAction::request_end());
      }
    } else if (m.phase() == Phase::spend) {
      note(HumanAction::auto_spend());
      note(HumanAction::request_end());
    } else {
      m.computer_step();
    }
  }
  return record;
}

TEST(ReplayCursor, LandsWhereTheReplayDoesAndEveryMomentIsOneStepOrOneDecision) {
  for (std::int64_t seed : {3, 17, 2024}) {
    for (int revision : {RULES_FIRST, RULES_REVISION}) {
      const MatchRecord record = played(seed, revision);
      const ReplayEnd end = Replay::play(record);
      ReplayCursor cursor(record);
      ASSERT_TRUE(cursor.result()) << seed;
      EXPECT_EQ(cursor.result(), end.result) << seed;
      EXPECT_EQ(cursor.moments().back().steps, end.steps) << seed;
      EXPECT_EQ(cursor.journal(), end.journal) << seed;
      EXPECT_EQ(cursor.moments().back().logged, end.journal.size()) << seed;
      EXPECT_EQ(cursor.at(), cursor.size() - 1);
      // Between two moments at most one computer step is taken.
      for (int i = 1; i < cursor.size(); ++i)
        ASSERT_LE(
            cursor.moments()[std::size_t(i)].steps - cursor.moments()[std::size_t(i - 1)].steps, 1)
            << seed << " moment " << i;
    }
  }
}

TEST(ReplayCursor, TurnsAndRounds) {
  ReplayCursor cursor(played(17));
  const auto& moments = cursor.moments();
  auto turn_of = [&](int i) {
    return std::pair(moments[std::size_t(i)].round, moments[std::size_t(i)].turn);
  };
  ASSERT_GT(cursor.last_round(), 2);
  cursor.to_start();
  EXPECT_EQ(cursor.at(), 0);
  EXPECT_FALSE(cursor.back());
  // A turn forward lands on the first moment of the next turn.
  ASSERT_TRUE(cursor.forward_turn());
  const int second = cursor.at();
  EXPECT_NE(turn_of(second), turn_of(second - 1));
  EXPECT_EQ(turn_of(0), turn_of(second - 1));
  // Inside a turn, a turn back goes to its first moment; from there, to the turn before's.
  ASSERT_TRUE(cursor.forward());
  if (turn_of(cursor.at()) == turn_of(second)) {
    ASSERT_TRUE(cursor.back_turn());
    EXPECT_EQ(cursor.at(), second);
  }
  cursor.seek(second);
  ASSERT_TRUE(cursor.back_turn());
  EXPECT_EQ(cursor.at(), 0);
  // Rounds: the first moment of each, and past the last one the end.
  for (int round = 1; round <= cursor.last_round(); ++round) {
    cursor.to_round(round);
    EXPECT_EQ(cursor.match().state().round, round);
    EXPECT_TRUE(cursor.at() == 0 || moments[std::size_t(cursor.at() - 1)].round < round);
  }
  cursor.to_round(cursor.last_round() + 10);
  EXPECT_EQ(cursor.at(), cursor.size() - 1);
  EXPECT_FALSE(cursor.forward());
  EXPECT_FALSE(cursor.forward_turn());
  EXPECT_TRUE(cursor.to_start());
  EXPECT_FALSE(cursor.seek(-5));
}

TEST(ReplayCursor, AStartInTheRecordEndsIt) {
  MatchRecord record = played(3);
  const ReplayCursor whole(record);
  MatchRecord cut = record;
  cut.actions.resize(cut.actions.size() / 2);
  const ReplayCursor half(cut);
  cut.actions.push_back({RecordedAction::Kind::act, HumanAction::start(), cut.actions.back().step});
  cut.actions.insert(cut.actions.end(), record.actions.begin() + long(cut.actions.size()) - 1,
                     record.actions.end());
  const ReplayCursor stopped(cut);
  EXPECT_EQ(stopped.size(), half.size());
  EXPECT_LT(half.size(), whole.size());
}

}  // namespace
