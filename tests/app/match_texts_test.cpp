// The match's texts, word for word: the map code, the points word, the journal, the banner, the
// result dialog and the stall offer.
#include "app/match_texts.h"

#include <gtest/gtest.h>

#include <limits>

#include "app/game_colors.h"
#include "rules/map_code.h"

namespace {

// Only the low 32 bits of the seed reach the code, so seeds that differ by a multiple of
// 4294967296 share one: 4294967296 + 36 keeps 36 and gives "10", as 36 itself does. A negative
// seed is cut the same way: -1 has its low 32 bits all set and reads as 4294967295, "1z141z3". The
// round trip further down therefore uses only seeds that fit in 32 bits, since a wider one could
// not come back from its code.
TEST(MatchTexts, TheMapCodeIsTheLow32BitsInBase36) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0"},
      {35, "z"},
      {36, "10"},
      {1295, "zz"},
      {1296, "100"},
      {2147483648LL, "zik0zk"},
      {4294967295LL, "1z141z3"},
      {-1, "1z141z3"},
      {-4294967296LL, "0"},
      {4294967296LL + 36, "10"},
      {std::numeric_limits<std::int64_t>::min(), "0"},
      {std::numeric_limits<std::int64_t>::max(), "1z141z3"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(match_texts::map_code(n), text) << n;
  // Every code the journal shows names its own seed again.
  for (const std::int64_t seed :
       {0LL, 1LL, 35LL, 36LL, 1295LL, 1296LL, 2147483648LL, 4294967295LL, 123456789LL})
    EXPECT_EQ(read_map_code(match_texts::map_code(seed).toStdU16String()),
              (MapCode{MapCode::Fault::none, seed}))
        << seed;
}

// The last digit picks the form (1, then 2 to 4, then the rest), but 11 to 14 break that rule and
// take "очков". The same holds above a hundred, which is why 101 stands beside 111 and 112: 101
// ends in 01 and gives "очко", while 111 ends in 11 and gives "очков".
TEST(MatchTexts, ThePointsWordAgreesWithItsNumber) {
  const std::pair<int, const char*> cases[] = {
      {0, "очков"},  {1, "очко"},    {2, "очка"},    {4, "очка"},     {5, "очков"},
      {11, "очков"}, {12, "очков"},  {14, "очков"},  {21, "очко"},    {22, "очка"},
      {101, "очко"}, {111, "очков"}, {112, "очков"}, {1000, "очков"},
  };
  for (const auto& [n, word] : cases) EXPECT_EQ(match_texts::points_word(n), word) << n;
}

// Builds a strike from cell 0 to cell 1 by colour 1 against colour 0. Callers vary the mode and
// the dice only, so expected lines name the attacker with name_of(1), and a state used with it
// needs at least two cells.
AttackResult strike(StrikeMode mode, int from_before, int to_before, int remaining) {
  AttackResult r;
  r.mode = mode;
  r.from_id = 0;
  r.to_id = 1;
  r.attacker = 1;
  r.defender = 0;
  r.from_before = from_before;
  r.to_before = to_before;
  r.remaining = remaining;
  return r;
}

TEST(MatchTexts, TheJournalTellsEachEvent) {
  JournalEvent map;
  map.kind = JournalEvent::Kind::map;
  map.seed = 36;
  map.size = Size::S;
  // Differs from the map event in its size alone, so the expected line shows that a size outside
  // the list still reads as the middle one, "Средняя".
  JournalEvent unknown_size = map;
  unknown_size.size = static_cast<Size>(99);  // a value outside the list
  JournalEvent spread;
  spread.kind = JournalEvent::Kind::spread;
  spread.colour = 0;
  spread.gained = 7;
  // Each of these events is copied from the one before, so the order of the edits matters: this
  // one keeps the gain of 7 and adds the 3 extra.
  JournalEvent bonus = spread;
  bonus.extra = 3;
  // Still carries the gain of 7 and the extra 3, so its expected line shows that the hidden flag
  // keeps both numbers out of the journal.
  JournalEvent hidden = bonus;
  hidden.hidden = true;
  JournalEvent overrun{JournalEvent::Kind::strike};
  overrun.strike = strike(StrikeMode::overrun, 6, 3, 2);
  JournalEvent chip{JournalEvent::Kind::strike};
  chip.strike = strike(StrikeMode::chip, 3, 6, 2);
  JournalEvent tie{JournalEvent::Kind::strike};
  tie.strike = strike(StrikeMode::tie, 4, 4, 1);
  const std::pair<JournalEvent, QString> cases[] = {
      {map, "Карта 10 · Малая"},
      {unknown_size, "Карта 10 · Средняя"},
      {spread, QString("%1 +7").arg(GameColors::name_of(0))},
      {bonus, QString("%1 +7 · фора 3").arg(GameColors::name_of(0))},
      {hidden, QString("%1 раскладывает очки").arg(GameColors::name_of(0))},
      {overrun, QString("%1 6 взял 3: осталось 2").arg(GameColors::name_of(1))},
      {chip, QString("%1 3 по 6: осталось 2").arg(GameColors::name_of(1))},
      {tie, QString("%1 4 по 4: оба по 1").arg(GameColors::name_of(1))},
  };
  for (const auto& [event, line] : cases) EXPECT_EQ(match_texts::journal_line(event), line);
}

// The dice before the strike come from the result and those after it from the state. An arrow
// appears only where the two differ: 6 before and 1 now gives "6→1", while a chip from 1 against 6
// that changes neither cell reads "1 против 6".
TEST(MatchTexts, TheBannerShowsTheDiceBeforeAndAfter) {
  MatchState state;
  state.cells.resize(2);
  struct Case {
    AttackResult result;
    int from_now, to_now;
    QStringList text;
  };
  AttackResult off_map = strike(StrikeMode::overrun, 6, 3, 2);
  // The state has cells 0 and 1, so id 2 is one past the end. The banner then answers with two
  // empty strings instead of reading a cell that is not there.
  off_map.to_id = 2;
  const Case cases[] = {
      {strike(StrikeMode::overrun, 6, 3, 2), 1, 2, {"6→1 против 3→2", "Захват · остаток 2"}},
      {strike(StrikeMode::chip, 3, 6, 2), 1, 2, {"3→1 против 6→2", "Ослаблена · осталось 2"}},
      {strike(StrikeMode::tie, 4, 4, 1), 1, 1, {"4→1 против 4→1", "Равные · оба по 1"}},
      {strike(StrikeMode::chip, 1, 6, 6), 1, 6, {"1 против 6", "Ослаблена · осталось 6"}},
      {off_map, 1, 2, {"", ""}},
  };
  for (const Case& c : cases) {
    // One state serves all the cases, so both dice are set anew each time and no case sees the
    // numbers of the one before.
    state.cells[0].dice = c.from_now;
    state.cells[1].dice = c.to_now;
    EXPECT_EQ(match_texts::banner_text(state, c.result), c.text) << c.text.join('|').toStdString();
  }
}

TEST(MatchTexts, TheResultDialogSaysHowTheMatchEnded) {
  using E = match_texts::Ending;
  const QString second = GameColors::name_of(1);
  struct Case {
    E ending;
    bool won;
    // The winner is a colour index, or -1 when there is nobody to name, as in a draw or a loss
    // where the text only says that the person's cells ran out. The cell count is quoted in the
    // stall endings alone; the 30 of the taken rows appears in no text.
    int winner, cells;
    // Picks the reason given for a stall or a draw: true for a full board where nobody attacked,
    // false for two cells passing back and forth.
    bool full;
    const char* headline;
    QString detail;
  };
  const Case cases[] = {
      {E::taken, true, 0, 30, false, "Победа", "Все чужие клетки ваши."},
      {E::taken, false, 1, 30, false, "Поражение", QString("%1 удержал поле.").arg(second)},
      {E::taken, false, -1, 0, false, "Поражение", "Ваши клетки закончились."},
      {E::stall, true, 0, 17, false, "Победа",
       "Две клетки ходили из рук в руки. Больше очков у вас: 17."},
      {E::stall, true, 0, 17, true, "Победа",
       "Все клетки заполнены, никто не нападал. Больше очков у вас: 17."},
      {E::stall, false, 1, 12, false, "Поражение",
       QString("Две клетки ходили из рук в руки. Больше очков у %1: 12.").arg(second)},
      {E::stall, false, 1, 12, true, "Поражение",
       QString("Все клетки заполнены, никто не нападал. Больше очков у %1: 12.").arg(second)},
      {E::draw, false, -1, 0, false, "Ничья",
       "Две соседние клетки только переходили из рук в руки, очки на поле равны."},
      {E::draw, false, -1, 0, true, "Ничья",
       "Все клетки заполнены, никто не нападал, очки на поле равны."},
  };
  for (const Case& c : cases) {
    const match_texts::ResultText text =
        match_texts::result_text(c.ending, c.won, c.winner, c.cells, c.full);
    // Several cases share a headline, so the detail is printed to tell which one failed.
    EXPECT_EQ(text.headline, c.headline) << c.detail.toStdString();
    EXPECT_EQ(text.detail, c.detail);
  }
  // The seed passes through the same base 36 code as in the journal, so the largest 32-bit seed
  // shows here as "1z141z3".
  EXPECT_EQ(match_texts::result_place(4294967295LL, 12), "Карта 1z141z3 · ход 12");
}

// The score line lists only the colours in alive, each with its own entry in counts. The word
// after the leader's points agrees with the number: 21 gives "очко" and 14 gives "очков".
TEST(MatchTexts, TheStallOfferNamesTheLeaderAndEveryScore) {
  const QString a = GameColors::name_of(0);
  const QString c = GameColors::name_of(2);
  struct Case {
    bool full;
    int leader;
    bool tied;
    // The counts are indexed by colour and alive holds colour indices. Colour 1 has 0 points and
    // is not alive, so it is left out of the score line, and 21 is found at index 2, not at the
    // second place in alive.
    std::vector<int> counts, alive;
    QStringList lines;
  };
  const Case cases[] = {
      {false,
       2,
       false,
       {11, 0, 21},
       {0, 2},
       {"Две соседние клетки только переходят из рук в руки, других захватов нет.",
        QString("Можно закончить: победит %1, 21 очко.").arg(c),
        QString("%1 — 11, %2 — 21").arg(a, c)}},
      {true,
       0,
       false,
       {14, 0, 3},
       {0, 2},
       {"Все клетки заполнены, и никто не нападает.",
        QString("Можно закончить: победит %1, 14 очков.").arg(a),
        QString("%1 — 14, %2 — 3").arg(a, c)}},
      {false,
       0,
       true,
       {9, 0, 9},
       {0, 2},
       {"Две соседние клетки только переходят из рук в руки, других захватов нет.",
        "Очки равны. Можно закончить партию вничью.", QString("%1 — 9, %2 — 9").arg(a, c)}},
  };
  for (const Case& k : cases) {
    const match_texts::OfferText text =
        match_texts::offer_text(k.full, k.leader, k.tied, k.counts, k.alive);
    EXPECT_EQ(text.title, "Поле остановилось");
    // The whole list is compared, so the order of the lines counts too: the reason, then what
    // ending now would bring, then the scores. On a tie the second line offers a draw and the
    // leader passed in is not named.
    EXPECT_EQ(text.lines, k.lines);
  }
}

}  // namespace
