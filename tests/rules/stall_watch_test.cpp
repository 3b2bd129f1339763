// The stall watcher the game and the simulator share: what it remembers of the captures, when
// it offers, and the mute of a declined pair.
#include <gtest/gtest.h>

#include "rules/match.h"
#include "rules/turn.h"
#include "support/sim_internals.h"

namespace {

AttackResult capture(int cell, int by) {
  AttackResult r;
  r.win = true;
  r.mode = StrikeMode::overrun;
  r.to_id = cell;
  r.attacker = by;
  return r;
}

// Four cells in a row owned alternately by colours 0 and 1, one die each: nothing can strike.
MatchState still_row() {
  return scene({{0, 0, 0, 1}, {1, 0, 1, 1}, {2, 0, 0, 1}, {3, 0, 1, 1}});
}

void feed(StallWatch& w, std::initializer_list<std::pair<int, int>> captures) {
  for (const auto& [cell, by] : captures) w.note_capture(capture(cell, by));
}

TEST(StallWatch, OffersTheTradedPairWithTheLeaderOnPoints) {
  const MatchState s = still_row();
  StallWatch w;
  feed(w, {{1, 0}, {0, 1}, {1, 0}});
  EXPECT_FALSE(w.check(s, Tally(s)));
  feed(w, {{0, 1}});
  const std::optional<StallWatch::Offer> offer = w.check(s, Tally(s));
  ASSERT_TRUE(offer);
  EXPECT_EQ(std::min(offer->pair.a, offer->pair.b), 0);
  EXPECT_EQ(std::max(offer->pair.a, offer->pair.b), 1);
  EXPECT_EQ(offer->leader.seat, 0);
  EXPECT_TRUE(offer->leader.tied);
}

TEST(StallWatch, StrikesThatCaptureNothingAreNotRecorded) {
  StallWatch w;
  feed(w, {{1, 0}, {0, 1}, {1, 0}});
  AttackResult chip = capture(0, 1);
  chip.win = false;
  chip.mode = StrikeMode::chip;
  w.note_capture(chip);
  chip.mode = StrikeMode::tie;
  w.note_capture(chip);
  EXPECT_EQ(w.flips().size(), 3u);
}

TEST(StallWatch, TheMuteHoldsUntilACaptureLandsElsewhere) {
  const MatchState s = still_row();
  StallWatch w;
  feed(w, {{1, 0}, {0, 1}, {1, 0}, {0, 1}});
  const std::optional<StallWatch::Offer> offer = w.check(s, Tally(s));
  ASSERT_TRUE(offer);
  w.mute(s.adj, *offer, 1);
  ASSERT_TRUE(w.muted());
  EXPECT_EQ(w.muted()->a, 0);
  EXPECT_EQ(w.muted()->b, 1);
  EXPECT_FALSE(w.check(s, Tally(s)));

  feed(w, {{1, 0}, {0, 1}, {1, 0}, {0, 1}});
  EXPECT_FALSE(w.check(s, Tally(s)));
  EXPECT_TRUE(w.muted());

  feed(w, {{2, 1}});  // a third cell changes hands: the mute is lifted
  EXPECT_FALSE(w.muted());
  feed(w, {{1, 0}, {0, 1}, {1, 0}});
  EXPECT_FALSE(w.check(s, Tally(s)));
  feed(w, {{0, 1}});
  EXPECT_TRUE(w.check(s, Tally(s)));
}

TEST(StallWatch, MemoryKeepsTheTwelveNewestCaptures) {
  StallWatch w;
  for (int i = 0; i < 40; ++i) {
    w.note_capture(capture(i % 4, i % 2));
    ASSERT_EQ(w.flips().size(), std::size_t(std::min(i + 1, StallWatch::FLIP_LIMIT)));
    EXPECT_EQ(w.flips().back().id, i % 4);
    EXPECT_EQ(w.flips().front().id, std::max(0, i + 1 - StallWatch::FLIP_LIMIT) % 4);
  }
}

TEST(Tally, FollowsCapturesAndNamesTheLeader) {
  MatchState s = scene({{0, 0, 0, 3}, {1, 0, 1, 1}, {2, 0, 1, 1}});
  Tally t(s);
  EXPECT_EQ(t.counts(), (std::vector<int>{1, 2}));
  EXPECT_EQ(t.alive(), 2);
  AttackResult r = capture(1, 0);
  r.defender = 1;
  t.capture(r);
  EXPECT_EQ(t.counts(), (std::vector<int>{2, 1}));
  // The seats' cells as bits by id follow the captured cell.
  EXPECT_EQ(t.cells_of(0)[0], 0b011u);
  EXPECT_EQ(t.cells_of(1)[0], 0b100u);
  EXPECT_TRUE(t.cells_of(2).empty());
  t.capture(r);
  EXPECT_EQ(t.alive(), 1);
  EXPECT_EQ(t.first_alive(), 0);
  EXPECT_EQ(Turn::decided(s, t, false), std::optional<int>(0));

  const struct {
    std::vector<int> counts;
    int seat;
    bool tied;
  } leaders[] = {{{3, 5, 1}, 1, false},
                 {{4, 4, 1}, 0, true},
                 {{0, 2, 2}, 1, true},
                 {{0, 0, 3}, 2, false},
                 {{0, 0}, -1, false}};
  for (const auto& c : leaders) {
    const Turn::Leader l = Turn::leader(c.counts);
    EXPECT_EQ(l.seat, c.seat);
    EXPECT_EQ(l.tied, c.tied);
  }
}

}  // namespace

namespace {

MatchState full_row() {
  return scene({{0, 0, 0, 9}, {1, 0, 1, 9}, {2, 0, 0, 9}, {3, 0, 1, 9}});
}

TEST(StallWatch, AFullBoardNobodyStrikesOnIsOfferedAtTheNextHumanTurn) {
  const MatchState full = full_row();
  MatchState room = full_row();
  room.cells[2].dice = 8;
  const Tally tally(full);
  struct Step {
    const char* what;  // "turn": a human turn starts on `board`; "strike"; "mute"
    const MatchState* board;
    bool offered;  // what the watcher offers after the step
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"two turn starts on a full board", {{"turn", &full, false}, {"turn", &full, true}}},
      {"the board filled up in between",
       {{"turn", &room, false}, {"turn", &full, false}, {"turn", &full, true}}},
      {"a strike in between",
       {{"turn", &full, false},
        {"strike", nullptr, false},
        {"turn", &full, false},
        {"turn", &full, true}}},
      {"declined: muted until the next strike",
       {{"turn", &full, false},
        {"turn", &full, true},
        {"mute", nullptr, false},
        {"turn", &full, false},
        {"turn", &full, false},
        {"strike", nullptr, false},
        {"turn", &full, false},
        {"turn", &full, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StallWatch w;
    for (const Step& s : c.steps) {
      const std::string what = s.what;
      if (what == "turn") w.note_human_turn(*s.board);
      if (what == "strike") w.note_strike();
      if (what == "mute") w.mute(full.adj, *w.check(full, tally), 1);
      const std::optional<StallWatch::Offer> offer = w.check(full, tally);
      ASSERT_EQ(offer.has_value(), s.offered) << what;
      if (offer) {
        EXPECT_TRUE(offer->full);
      }
    }
  }
}

// Under the later rules a declined full board is offered again once five rounds have passed
// without a strike, counted from the round of the decline; a strike still starts afresh.
TEST(StallWatch, ADeclinedFullBoardComesBackEveryFiveRounds) {
  const MatchState full = full_row();
  const Tally tally(full);
  struct Step {
    const char* what;  // "turn" in `round`; "strike"; "mute" in `round`
    int round;
    bool offered;
  };
  const struct {
    const char* name;
    int returns;  // 0: the first rules
    std::vector<Step> steps;
  } cases[] = {
      {"the first rules never bring it back",
       0,
       {{"turn", 1, false},
        {"turn", 2, true},
        {"mute", 2, false},
        {"turn", 6, false},
        {"turn", 7, false},
        {"turn", 70, false}}},
      {"back after five rounds, and five more",
       5,
       {{"turn", 1, false},
        {"turn", 2, true},
        {"mute", 2, false},
        {"turn", 3, false},
        {"turn", 6, false},
        {"turn", 7, true},
        {"mute", 7, false},
        {"turn", 8, false},
        {"turn", 11, false},
        {"turn", 12, true}}},
      {"counted from the decline, not from the offer",
       5,
       {{"turn", 1, false},
        {"turn", 2, true},
        {"mute", 4, false},
        {"turn", 8, false},
        {"turn", 9, true}}},
      {"a strike after the decline starts afresh",
       5,
       {{"turn", 1, false},
        {"turn", 2, true},
        {"mute", 2, false},
        {"strike", 4, false},
        {"turn", 5, false},
        {"turn", 6, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StallWatch w;
    w.return_full_offer(c.returns);
    for (const Step& s : c.steps) {
      const std::string what = s.what;
      MatchState board = full;
      board.round = s.round;
      if (what == "turn") w.note_human_turn(board);
      if (what == "strike") w.note_strike();
      if (what == "mute") w.mute(full.adj, *w.check(full, tally), s.round);
      ASSERT_EQ(w.check(full, tally).has_value(), s.offered) << what << " " << s.round;
    }
  }
}

// The whole engine on a full board the firm computer never strikes on: the human declines every
// offer and ends every turn. Which rounds bring the offer depends on the match's rules alone.
TEST(StallWatch, TheMatchsRulesDecideWhetherADeclinedFullBoardComesBack) {
  const struct {
    int revision;
    std::vector<int> offered;  // the rounds whose start brought the offer
  } cases[] = {{1, {2}}, {2, {2, 7, 12, 17}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.revision);
    PartsSetup parts;
    for (int i = 0; i < 7; ++i) parts.cells.push_back({0, i, 0, i < 4 ? 0 : 1, 9});
    parts.rand = Sim::mulberry32(7);
    Match match(Sim::from_parts(parts), {}, MatchRules::of_revision(c.revision));
    match.begin();
    std::vector<int> offered;
    while (match.state().round <= 20 && match.phase() != Phase::over) {
      if (match.offer_open()) {
        EXPECT_TRUE(match.offer()->full);
        offered.push_back(match.state().round);
        match.decline_stall();
      }
      ASSERT_TRUE(match.human_on_turn());
      match.request_end();  // nothing to place: the turn passes at once
      match.run_computer();
    }
    EXPECT_EQ(offered, c.offered);
    EXPECT_EQ(match.strikes(), 0);
  }
}

}  // namespace
