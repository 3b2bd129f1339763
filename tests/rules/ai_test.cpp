#include "rules/ai.h"

#include <gtest/gtest.h>

#include "rules/vocabulary.h"
#include "support/sim_internals.h"

namespace {

TEST(Chance, ShareOfTheSwingsThatCapture) {
  struct Case {
    int ad, dd;
    double want;
  };
  const Case cases[] = {{8, 6, 1.0}, {8, 8, 0.5}, {9, 8, 0.5}, {4, 8, 0.0},
                        {5, 6, 0.0}, {2, 1, 0.5}, {3, 1, 1.0}};
  for (const Case& c : cases) EXPECT_EQ(Ai::chance(c.ad, c.dd), c.want) << c.ad << "," << c.dd;
}

MatchState seated(std::initializer_list<std::array<int, 4>> rows, const char* character) {
  PartsSetup p;
  p.cells = cells_of(rows);
  p.humans = 0;
  // As the settings' word comes in: one the game does not know plays as a firm character.
  p.difficulty = Vocabulary::character_or_firm(character);
  return Sim::from_parts(p);
}

TEST(Choose, EachCharacterPicksItsStrike) {
  // Row 0: seat 0 (3), seat 1 (6), seat 0 (6) — the chip, the even strike and the end.
  const std::initializer_list<std::array<int, 4>> chip_row = {
      {0, 0, 0, 3}, {1, 0, 1, 6}, {2, 0, 0, 6}};
  // Row 0: seat 0 (9), seat 1 (8), seat 0 (5), seat 1 (3): a sure capture beats a stronger even
  // one.
  const std::initializer_list<std::array<int, 4>> sure_row = {
      {0, 0, 0, 9}, {1, 0, 1, 8}, {2, 0, 0, 5}, {3, 0, 1, 3}};
  // Row 0: seat 0 (4), seat 1 (8), seat 0 (2), seat 1 (5), seat 0 (6); (1,1): seat 0 (9).
  // Chips: 0->1 scores 40 - 4 + 1 (finisher 9); 2->3 scores 40 - 2 + 1 (finisher 6 >= 4 + 2);
  // 2->1 also 39 (finisher 9 >= 7 + 2), but comes later in the list.
  const std::initializer_list<std::array<int, 4>> cheap_row = {
      {0, 0, 0, 4}, {1, 0, 1, 8}, {2, 0, 0, 2}, {3, 0, 1, 5}, {4, 0, 0, 6}, {1, 1, 0, 9}};
  struct Case {
    const char* why;
    std::initializer_list<std::array<int, 4>> rows;
    const char* character;
    AiAction::Type type;
    int from, to;
  };
  const Case cases[] = {
      {"firm makes the sure chip", chip_row, "firm", AiAction::Type::attack, 0, 1},
      {"an unknown character plays firm", chip_row, "sly", AiAction::Type::attack, 0, 1},
      {"master never chips", chip_row, "master", AiAction::Type::end, -1, -1},
      {"rash takes the even strike", chip_row, "rash", AiAction::Type::attack, 2, 1},
      {"rash: the sure capture outranks", sure_row, "rash", AiAction::Type::attack, 2, 3},
      {"master takes a sure capture", sure_row, "master", AiAction::Type::attack, 2, 3},
      {"the cheaper chip striker wins, the first of equals", cheap_row, "firm",
       AiAction::Type::attack, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const AiAction a = Ai::choose(seated(c.rows, c.character));
    EXPECT_EQ(a.type, c.type);
    EXPECT_EQ(a.from, c.from);
    EXPECT_EQ(a.to, c.to);
  }
}

TEST(Choose, EqualScoresGoToTheFirstStrikeInListOrder) {
  // Cell 1 (seat 0, 5 dice) between two seat-1 cells of 3: east first.
  const AiAction a = Ai::choose(seated({{0, 0, 1, 3}, {1, 0, 0, 5}, {2, 0, 1, 3}}, "firm"));
  EXPECT_EQ(a.type, AiAction::Type::attack);
  EXPECT_EQ(a.from, 1);
  EXPECT_EQ(a.to, 2);
}

TEST(Choose, AnEmptiedTargetIsStillSeenAfterAWeakerStrikerFoundALead) {
  // Row 0: seat 0 (3), seat 1 (2), seat 0 (2), seat 1 (0). A scenario may hold a cell without
  // dice: the later striker of two dice leads by two there, more than the first one's lead of one.
  const AiAction a =
      Ai::choose(seated({{0, 0, 0, 3}, {1, 0, 1, 2}, {2, 0, 0, 2}, {3, 0, 1, 0}}, "rash"));
  EXPECT_EQ(a.type, AiAction::Type::attack);
  EXPECT_EQ(a.from, 2);
  EXPECT_EQ(a.to, 3);
}

TEST(Choose, WithoutStrikesEveryCharacterEnds) {
  for (const char* character : {"rash", "firm", "master"}) {
    const AiAction a = Ai::choose(seated({{0, 0, 0, 1}, {1, 0, 1, 9}}, character));
    EXPECT_EQ(a.type, AiAction::Type::end) << character;
  }
  MatchState human = scene({{0, 0, 0, 3}, {1, 0, 1, 6}, {2, 0, 0, 6}});  // no difficulty: firm
  EXPECT_EQ(Ai::choose(human).from, 0);
  human.turn = 5;  // no such seat
  EXPECT_EQ(Ai::choose(human).type, AiAction::Type::end);
}

TEST(PlaceSpoils, BorderCellsFirstFullestFirst) {
  struct Case {
    int points;
    std::vector<int> want;
  };
  const Case cases[] = {
      {3, {1, 1, 1}},
      {8, {1, 1, 1, 1, 1, 1, 0}},  // the middle to 9, then the inner cell to 9; then nothing
      {0, {}},
  };
  for (const Case& c : cases) {
    MatchState s = scene({{0, 0, 0, 8}, {1, 0, 0, 3}, {2, 0, 1, 1}});
    MatchState counted = s;
    EXPECT_EQ(Ai::place_spoils(s, c.points), c.want) << c.points;
    // The form that reads the seat's cells from a tally places the same dice.
    EXPECT_EQ(Ai::spread_spoils(counted, c.points, Tally(counted)), int(c.want.size()));
    for (int id = 0; id < 3; ++id) EXPECT_EQ(counted.cells[id].dice, s.cells[id].dice) << c.points;
    if (c.points == 8) {
      EXPECT_EQ(s.cells[1].dice, 9);
      EXPECT_EQ(s.cells[0].dice, 9);
    }
    EXPECT_EQ(s.cells[2].dice, 1);
  }
  // Equal scores: the lowest id.
  MatchState tie = scene({{0, 0, 0, 2}, {1, 0, 1, 1}, {2, 0, 0, 2}});
  MatchState tie_counted = tie;
  EXPECT_EQ(Ai::place_spoils(tie, 1), std::vector<int>{0});
  EXPECT_EQ(Ai::spread_spoils(tie_counted, 1, Tally(tie_counted)), 1);
  EXPECT_EQ(tie_counted.cells[0].dice, 3);
  EXPECT_EQ(tie_counted.cells[2].dice, 2);
}

TEST(Scatter, OneDrawPerDieOverCellsWithRoom) {
  Scripted draws({0.1, 0.6, 0.3, 0.9, 0.5});
  MatchState s = scene({{0, 0, 0, 1}, {1, 0, 0, 8}, {2, 0, 1, 1}, {3, 0, 0, 1}});
  // Room: [0, 1, 3]. 0.1 -> 0; 0.6 -> 1 (now 9); room [0, 3]: 0.3 -> 0, 0.9 -> 3, 0.5 -> 3.
  EXPECT_EQ(Ai::scatter(s, 5, draws.gen()), (std::vector<int>{0, 1, 0, 3, 3}));
  EXPECT_EQ(draws.count(), 5);
  EXPECT_EQ(s.cells[1].dice, 9);
}

TEST(Scatter, StopsWithoutADrawWhenNoCellHasRoom) {
  Scripted draws;
  MatchState s = scene({{0, 0, 0, 9}, {1, 0, 1, 1}, {2, 0, 0, 8}}, draws.gen());
  EXPECT_EQ(Ai::scatter(s, 4), std::vector<int>{2});  // the state's generator
  EXPECT_EQ(draws.count(), 1);
  MatchState bare = scene({{0, 0, 0, 1}});
  EXPECT_TRUE(Ai::scatter(bare, 3).empty());  // no generator anywhere: nothing placed
  EXPECT_EQ(bare.cells[0].dice, 1);
}

}  // namespace
