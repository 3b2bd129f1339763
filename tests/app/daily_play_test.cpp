// The map of the day's pure parts: a decision's notation where the match stands, the day's
// match over the portal's draws (never one invented), the menu's words, and the save's mark.
#include "app/daily_play.h"

#include <gtest/gtest.h>

#include "rules/daily.h"
#include "rules/proof.h"
#include "support/scripted_match.h"

namespace {

constexpr std::int64_t kMonday = 20458;  // 2026-01-05

TEST(DailyNotation, IsThePortalsWordWhereTheHumanDecidesAndNothingElsewhere) {
  auto draws = std::make_shared<daily::Draws>();
  Match m = daily::make_match(kMonday, draws);
  m.begin();
  ASSERT_EQ(m.phase(), Phase::play);
  ASSERT_TRUE(m.human_on_turn());
  const MatchState& s = m.state();
  int own = -1;
  for (const Cell& c : s.cells)
    if (c.owner == s.turn && c.dice >= 2) own = c.id;
  ASSERT_GE(own, 0);
  struct Case {
    HumanAction action;
    const char* expected;
  };
  const Case playing[] = {
      {HumanAction::tap(own), "t%1"},
      {HumanAction::tap(-1), ""},  // beside the map with nothing chosen
      {HumanAction::request_end(), "e"},
      {HumanAction::surrender(), "s"},
      {HumanAction::undo(), ""},        // nothing placed
      {HumanAction::auto_spend(), ""},  // not spending
      {HumanAction::accept_stall(), ""},
      {HumanAction::decline_stall(), ""},
      {HumanAction::start(7), ""},
  };
  for (const Case& c : playing) {
    SCOPED_TRACE(int(c.action.kind));
    QString expected = QString::fromUtf8(c.expected);
    expected.replace(QStringLiteral("%1"), QString::number(own));
    EXPECT_EQ(daily::notation(c.action, m), expected);
  }
  m.tap(own);
  EXPECT_EQ(daily::notation(HumanAction::tap(-1), m), "t-1");
  m.tap(-1);
  m.request_end();
  ASSERT_EQ(m.phase(), Phase::spend);
  EXPECT_EQ(daily::notation(HumanAction::auto_spend(), m), "a");
  EXPECT_EQ(daily::notation(HumanAction::hold(own), m),
            m.may_fill(own) ? "h" + QString::number(own) : "");
  m.leave();
  EXPECT_EQ(daily::notation(HumanAction::surrender(), m), "");
}

TEST(DailyMatch, DrawsOnlyWhatTheQueueHoldsAndSaysWhenItRanDry) {
  auto draws = std::make_shared<daily::Draws>();
  Match m = daily::make_match(kMonday, draws);
  EXPECT_EQ(m.state().setup.seed, daily_setup(kMonday).seed);
  EXPECT_EQ(m.state().cells.size(), Sim::create(daily_setup(kMonday)).cells.size());
  m.begin();
  // The human moves first on a Monday: nothing drawn before a decision.
  EXPECT_FALSE(draws->starved);
  m.request_end();
  m.request_end();  // the turn ends: the spread and the computer's turn need draws
  m.run_computer();
  EXPECT_TRUE(draws->starved);
}

TEST(DailyMatch, AResumeTakesExactlyTheDrawsItsDecisionsUsed) {
  // The portal's own play of two ends of turn with a play seed, and the draws it used.
  MatchSetup setup = daily_setup(kMonday);
  setup.play_seed = 99;
  const std::vector<RecordedAction> decisions = *parse_decisions("e e");
  Match reference(setup, [] {
    MatchRules rules;
    rules.max_rounds = PROOF_MAX_ROUND;
    return rules;
  }());
  reference.begin();
  const Rng before = *reference.state().rand.rng();
  Replay::play(reference, decisions);
  const Rng after = *reference.state().rand.rng();
  // The draws are the generator's steps between the two states, as the portal counts them.
  std::vector<std::uint32_t> all;
  {
    Rng r = before;
    while (r.a != after.a) all.push_back(std::uint32_t(r.next_value() * 4294967296.0));
  }
  ASSERT_FALSE(all.empty());

  auto draws = std::make_shared<daily::Draws>();
  const std::optional<Match> resumed = daily::resume_match(kMonday, decisions, all, draws);
  ASSERT_TRUE(resumed);
  // The same board where the same decisions left it (the journal aside: the day's match opens
  // without the map's line).
  EXPECT_EQ(resumed->steps(), reference.steps());
  EXPECT_EQ(resumed->phase(), reference.phase());
  EXPECT_EQ(resumed->state().round, reference.state().round);
  ASSERT_EQ(resumed->state().cells.size(), reference.state().cells.size());
  for (std::size_t i = 0; i < reference.state().cells.size(); ++i) {
    EXPECT_EQ(resumed->state().cells[i].owner, reference.state().cells[i].owner) << i;
    EXPECT_EQ(resumed->state().cells[i].dice, reference.state().cells[i].dice) << i;
  }
  // One draw short or one too many: the portal and this engine part ways.
  std::vector<std::uint32_t> short_of = all;
  short_of.pop_back();
  EXPECT_FALSE(daily::resume_match(kMonday, decisions, short_of, draws));
  std::vector<std::uint32_t> past = all;
  past.push_back(1);
  EXPECT_FALSE(daily::resume_match(kMonday, decisions, past, draws));
}

// Every draw a generator made from `from` until it stood at `to`, as the portal hands them out.
std::vector<std::uint32_t> draws_between(Rng from, const Rng& to) {
  std::vector<std::uint32_t> all;
  while (from.a != to.a) all.push_back(std::uint32_t(from.next_value() * 4294967296.0));
  return all;
}

struct Seen {
  std::vector<std::pair<int, int>> cells;
  int turn = 0;
  int round = 0;
  bool operator==(const Seen&) const = default;
};
Seen seen(const Match& m) {
  Seen s{{}, m.state().turn, m.state().round};
  for (const Cell& c : m.state().cells) s.cells.emplace_back(c.owner, c.dice);
  return s;
}

TEST(DailyWatch, AnAttemptPlaysAgainOnItsDrawsToItsEndAndBackThroughEveryState) {
  struct Case {
    const char* what;
    std::int64_t day;
    int give_up_after;
  };
  // Monday's small map played to its end; Sunday's largest given up in its sixth round, long
  // enough for many kept snapshots.
  const Case cases[] = {{"Monday", kMonday, 1 << 20}, {"Sunday", kMonday + 6, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MatchSetup setup = daily_setup(c.day);
    setup.play_seed = 4242;
    const test_support::ScriptedMatch played = test_support::play_scripted(setup, c.give_up_after);
    ASSERT_TRUE(played.result);
    const ReplayEnd end = Replay::play(played.record);
    const Rng first{std::int32_t(std::uint32_t(*setup.play_seed))};
    const std::vector<std::uint32_t> all = draws_between(first, *end.state.rand.rng());

    std::unique_ptr<ReplayCursor> cursor = daily::watch_attempt(c.day, played.record.actions, all);
    ASSERT_TRUE(cursor);
    // It lands where the attempt ended, and opens there.
    EXPECT_EQ(cursor->result(), end.result);
    EXPECT_EQ(cursor->final_state().round, played.round);
    ASSERT_EQ(cursor->final_state().cells.size(), end.state.cells.size());
    for (std::size_t i = 0; i < end.state.cells.size(); ++i) {
      EXPECT_EQ(cursor->final_state().cells[i].owner, end.state.cells[i].owner) << i;
      EXPECT_EQ(cursor->final_state().cells[i].dice, end.state.cells[i].dice) << i;
    }
    EXPECT_EQ(cursor->at(), cursor->size() - 1);
    EXPECT_EQ(cursor->record().setup, daily_setup(c.day));
    // Its end has told the whole journal, the map's line first; its start only that line.
    EXPECT_EQ(cursor->moment().logged, cursor->journal().size());
    EXPECT_EQ(cursor->journal().front().kind, JournalEvent::Kind::map);
    EXPECT_EQ(cursor->moments().front().logged, 1u);

    // Every moment walked forward from the start, then backward from the end: each step back
    // restores a kept copy of the match and plays on from its place in the draws.
    ASSERT_GT(cursor->size(), 1);
    cursor->to_start();
    std::vector<Seen> forward{seen(cursor->match())};
    for (int i = 1; i < cursor->size(); ++i) {
      cursor->forward();
      ASSERT_EQ(cursor->at(), i);
      forward.push_back(seen(cursor->match()));
    }
    if (c.day != kMonday) {
      EXPECT_GT(cursor->size(), 3 * ReplayCursor::SNAPSHOT_EVERY);
    }
    for (int i = cursor->size() - 1; i >= 0; --i) {
      ASSERT_EQ(seen(cursor->match()), forward[std::size_t(i)]) << "moment " << i;
      cursor->back();
    }
    // A jump far ahead and back again.
    const int far = cursor->size() * 2 / 3;
    cursor->seek(far);
    EXPECT_EQ(seen(cursor->match()), forward[std::size_t(far)]);
    cursor->seek(1);
    EXPECT_EQ(seen(cursor->match()), forward[1]);

    // One draw short or one too many: a record this engine does not play as it was played.
    std::vector<std::uint32_t> short_of = all;
    short_of.pop_back();
    EXPECT_FALSE(daily::watch_attempt(c.day, played.record.actions, short_of));
    std::vector<std::uint32_t> past = all;
    past.push_back(1);
    EXPECT_FALSE(daily::watch_attempt(c.day, played.record.actions, past));
  }
}

TEST(DailyWords, TheTimeLeftAndTheDaysSetup) {
  struct Case {
    std::int64_t seconds;
    const char* text;
  };
  const Case cases[] = {{0, "меньше минуты"},   {59, "меньше минуты"},       {60, "1 мин"},
                        {3599, "59 мин"},       {3600, "1 ч 0 мин"},         {18720, "5 ч 12 мин"},
                        {86399, "23 ч 59 мин"}, {86400 + 7200, "26 ч 0 мин"}};
  for (const Case& c : cases) EXPECT_EQ(daily::duration_text(c.seconds), c.text) << c.seconds;
  EXPECT_EQ(daily::setup_text(kMonday),
            "Понедельник · карта S · 2 цвета · лёгкая сложность · симметрия");
  EXPECT_EQ(daily::setup_text(kMonday + 3),
            "Четверг · карта M · 4 цвета · средняя сложность · туман войны · соперники ходят "
            "первыми");
  EXPECT_EQ(daily::setup_text(kMonday + 6),
            "Воскресенье · карта XL · 5 цветов · сложная сложность · туман войны · соперники "
            "ходят первыми");
}

TEST(DailyMark, RoundTripsAndRefusesWhatIsNoMark) {
  const daily::Mark mark{"AbCdEfGhIjKlMnOpQrStUv", kMonday, 3, "t4 t9 +2 e"};
  EXPECT_EQ(daily::parse_mark(daily::format_mark(mark)), mark);
  const char* refused[] = {
      "",
      "{}",
      "tarvel-match 2",
      R"({"attempt_id":"a/b","date":"2026-01-05","step":0,"decisions":""})",
      R"({"attempt_id":"x","date":"2026-13-05","step":0,"decisions":""})",
      R"({"attempt_id":"x","date":"2026-01-05","step":-1,"decisions":""})",
      R"({"attempt_id":"x","date":"2026-01-05","step":1.5,"decisions":""})",
      R"({"attempt_id":"x","date":"2026-01-05","step":1,"decisions":"t4  t9"})",
      R"({"attempt_id":"x","date":"2026-01-05","step":1})",
  };
  for (const char* text : refused) EXPECT_FALSE(daily::parse_mark(QByteArray(text))) << text;
}

}  // namespace
