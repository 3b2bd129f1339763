// A match from its start to its result: the opening, the turn cycle with its journal notes and
// the first-round handicap, and the six ways a match ends.
#include <gtest/gtest.h>

#include <QFile>

#include "app/support/flow_rig.h"

namespace {

TEST(MatchStart, SmallDuelOpensOnTheHumansTurn) {
  FlowRig rig;
  rig.config.size = "S";
  rig.config.bots = 1;
  rig.flow.act(HumanAction::start(7));

  ASSERT_TRUE(rig.flow.view().state);
  EXPECT_EQ(rig.flow.view().phase, Phase::play);
  EXPECT_EQ(rig.s().turn, 0);
  EXPECT_EQ(rig.flow.view().holder, 0);
  EXPECT_EQ(rig.flow.view().selection, -1);
  EXPECT_EQ(rig.flow.view().log_lines, QStringList{"Карта 7 · Малая"});
  EXPECT_EQ(rig.s().setup.seed, 7);
  EXPECT_EQ(rig.s().players.size(), 2u);
  EXPECT_TRUE(rig.screens.awake);
  EXPECT_EQ(rig.screens.shown_game, 1);
  EXPECT_EQ(rig.screens.refits, 1);
  EXPECT_GE(rig.screens.renders, 1);
}

TEST(MatchStart, FreshSeedIsTheWallClockXorThePlatformsRandomValue) {
  FlowRig rig;
  rig.sched.set_unix_ms(1767225600123);
  rig.next_random = 0xdeadbeefu;
  std::vector<HumanAction> seen;
  rig.flow.on_act = [&](const HumanAction& a) { seen.push_back(a); };

  rig.flow.act(HumanAction::start());

  const std::int64_t expected = (1767225600123LL ^ 0xdeadbeefLL) & 0xffffffffLL;
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], HumanAction::start(expected));  // a recording replays the same map
  EXPECT_EQ(rig.s().setup.seed, expected);
  EXPECT_EQ(rig.flow.view().log_lines.front(),
            QString("Карта %1 · Средняя").arg(match_texts::map_code(expected)));
}

TEST(MatchStart, ClampedConfigShapesTheSetup) {
  FlowRig rig;
  rig.config.bots = 9;
  rig.config.symmetry = true;
  rig.config.level = "nonsense";
  rig.config.size = "HUGE";  // the engine falls back to "M", and the journal says so
  rig.flow.act(HumanAction::start(5));
  EXPECT_EQ(rig.s().players.size(), 5u);
  EXPECT_FALSE(rig.s().symmetry);
  EXPECT_EQ(rig.s().level, Level::easy);
  EXPECT_EQ(rig.flow.view().log_lines.front(), "Карта 5 · Средняя");
}

// A turn of each colour in a duel on a row of twelve cells: the human's two cells, then ten of
// the computer's, all with one die, so nobody can strike and each turn only spends.
struct HandicapCase {
  bool fog;
  const char* level;
  const char* computer_line;
};

TEST(TurnCycle, FirstRoundHandicapLine) {
  const HandicapCase cases[] = {
      {false, "easy", "Киноварь +20 · фора 10"},
      {true, "easy", "Киноварь раскладывает очки"},
      {false, "medium", "Киноварь +21 · фора 11"},  // 5 % of 12 cells rounds to 1
  };
  for (const HandicapCase& c : cases) {
    SCOPED_TRACE(c.computer_line);
    FlowRig rig;
    rig.load(row_map({{0, 1},
                      {1, 1},
                      {1, 1},
                      {1, 1},
                      {1, 1},
                      {1, 1},
                      {1, 1},
                      {1, 1},
                      {1, 1},
                      {1, 1},
                      {1, 1},
                      {0, 1}},
                     {0.9}, 0, 0, c.fog, c.level));
    rig.flow.act(HumanAction::request_end());
    EXPECT_EQ(rig.flow.view().phase, Phase::spend);
    EXPECT_EQ(rig.flow.view().points, 2);
    rig.flow.act(HumanAction::request_end());  // both points left: scattered

    // The computer had nothing to strike: its whole turn ran inside the end request.
    EXPECT_EQ(rig.flow.view().phase, Phase::play);
    EXPECT_EQ(rig.s().round, 2);
    EXPECT_EQ(rig.sched.pending_frames(), 0u);
    ASSERT_EQ(rig.flow.view().log_lines.size(), 2);
    EXPECT_EQ(rig.flow.view().log_lines[0], c.computer_line);
    EXPECT_EQ(rig.flow.view().log_lines[1], "Малахит +2");  // the first colour never has a handicap
  }
}

TEST(TurnCycle, LeftoverPointsAreScatteredAndCountedWithTheHandPlacedOnes) {
  FlowRig rig;
  rig.load(row_map({{0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}}));
  rig.flow.act(HumanAction::request_end());
  ASSERT_EQ(rig.flow.view().points, 5);
  rig.flow.act(HumanAction::tap(0));
  rig.flow.act(HumanAction::tap(1));
  const std::size_t cues = rig.screens.cues.size();
  rig.flow.act(HumanAction::request_end());

  EXPECT_EQ(rig.screens.cues.size(), cues);  // scattering at the end is silent
  int human_dice = 0;
  for (int id = 0; id < 5; ++id) human_dice += rig.dice(id);
  EXPECT_EQ(human_dice, 10);
  EXPECT_TRUE(rig.flow.view().log_lines.contains("Малахит +5"));
}

TEST(TurnCycle, StrikeHalfEndingWithEveryOwnCellFullPassesTheTurn) {
  FlowRig rig;
  rig.load(row_map({{0, 9}, {0, 9}, {1, 1}}));
  rig.flow.act(HumanAction::request_end());
  // Straight through spending, the computer's turn, and back.
  EXPECT_EQ(rig.flow.view().phase, Phase::play);
  EXPECT_EQ(rig.s().round, 2);
  EXPECT_EQ(rig.flow.view().points, 0);
  EXPECT_TRUE(rig.flow.view().spent.empty());
}

TEST(TurnCycle, EndRequestOutsideAHumanTurnDoesNothing) {
  FlowRig rig;
  rig.flow.act(HumanAction::request_end());  // no match yet
  EXPECT_EQ(rig.flow.view().phase, Phase::menu);
  EXPECT_FALSE(rig.flow.view().state);
}

// The six ways a match ends, each reached as a match reaches it: a stall offer accepted at the
// start of the human's turn (the captures before it given with the prepared board), the last
// foreign cell taken, a turn that falls to a colour without cells, and a surrender. The boards
// are rows of one-die cells.
enum class Ending { accept_offer, capture_last, empty_turn, surrender };

struct ConcludeCase {
  Ending ending;
  int human_cells;
  int computer_cells;
  const char* level;
  const char* headline;
  const char* detail;
  int wins;    // change of `wins`
  int losses;  // change of `losses`
  int level_wins;
  int level_losses;
  std::optional<Cue> cue;
  const char* result;  // the history record's result, or nullptr for none
};

int level_counter(const records::Stats& s, const QString& level, bool wins) {
  if (level == "medium") return wins ? s.medium_wins : s.medium_losses;
  if (level == "hard") return wins ? s.hard_wins : s.hard_losses;
  return wins ? s.easy_wins : s.easy_losses;
}

// Brings the case's board to its end through the flow's own ways in.
void reach(FlowRig& rig, const ConcludeCase& c) {
  PartsSetup parts;
  int q = 0;
  for (int i = 0; i < c.human_cells; ++i) parts.cells.push_back({0, q++, 0, 0, 1});
  for (int i = 0; i < c.computer_cells; ++i) parts.cells.push_back({0, q++, 0, 1, 1});
  parts.seed = 36;
  parts.rand = Sim::mulberry32(36);
  std::vector<Flip> flips;
  switch (c.ending) {
    case Ending::accept_offer: {
      // The border pair changed hands twice each, and no other strike exists.
      const int a = c.human_cells - 1, b = c.human_cells;
      flips = {{a, 0}, {b, 1}, {a, 0}, {b, 1}};
      break;
    }
    case Ending::capture_last:
      parts.cells[c.human_cells - 1].dice = 3;
      break;
    case Ending::empty_turn:
      // Three seats; the turn opens on the third, which holds nothing, and the human has lost
      // every cell.
      parts.player_count = 3;
      parts.first_turn = 2;
      break;
    case Ending::surrender:
      break;
  }
  rig.load(Sim::from_parts(parts), flips);
  switch (c.ending) {
    case Ending::accept_offer:
      ASSERT_EQ(rig.screens.title, "Поле остановилось");
      EXPECT_TRUE(rig.flow.match_act(DialogAct::stall_yes));
      break;
    case Ending::capture_last:
      rig.flow.act(HumanAction::tap(c.human_cells - 1));
      rig.flow.act(HumanAction::tap(c.human_cells));
      break;
    case Ending::empty_turn:
      break;
    case Ending::surrender:
      rig.flow.act(HumanAction::surrender());
      break;
  }
}

TEST(Conclude, SixCases) {
  const ConcludeCase cases[] = {
      {Ending::accept_offer, 9, 9, "hard", "Ничья",
       "Две соседние клетки только переходили из рук в руки, очки на поле равны.", 0, 0, 0, 0,
       std::nullopt, nullptr},
      {Ending::accept_offer, 12, 9, "hard", "Победа",
       "Две клетки ходили из рук в руки. Больше очков у вас: 12.", 1, 0, 1, 0, Cue::victory, "win"},
      {Ending::capture_last, 12, 1, "medium", "Победа", "Все чужие клетки ваши.", 1, 0, 1, 0,
       Cue::victory, "win"},
      {Ending::accept_offer, 8, 9, "easy", "Поражение",
       "Две клетки ходили из рук в руки. Больше очков у Киноварь: 9.", 0, 1, 0, 1, Cue::lose,
       "loss"},
      {Ending::empty_turn, 0, 9, "whatever", "Поражение", "Киноварь удержал поле.", 0, 1, 0, 1,
       Cue::lose, "loss"},
      {Ending::surrender, 12, 9, "hard", "Поражение", "Ваши клетки закончились.", 0, 1, 0, 1,
       Cue::lose, "loss"},
  };
  for (const ConcludeCase& c : cases) {
    SCOPED_TRACE(std::string(c.headline) + " / " + c.detail);
    FlowRig rig;
    rig.config.level = c.level;
    rig.player.token = "secret";
    rig.stats.wins = 3;
    rig.stats.losses = 2;
    const records::Stats before = rig.stats;
    reach(rig, c);

    EXPECT_EQ(rig.flow.view().phase, Phase::over);
    EXPECT_EQ(rig.flow.view().selection, -1);
    EXPECT_EQ(rig.stats.wins - before.wins, c.wins);
    EXPECT_EQ(rig.stats.losses - before.losses, c.losses);
    EXPECT_EQ(level_counter(rig.stats, records::level_key(c.level), true), c.level_wins);
    EXPECT_EQ(level_counter(rig.stats, records::level_key(c.level), false), c.level_losses);
    // The result's own cue, after the capture's where the match ended on one.
    std::vector<Cue> cues;
    if (c.ending == Ending::capture_last) cues.push_back(Cue::win);
    if (c.cue) cues.push_back(*c.cue);
    EXPECT_EQ(rig.screens.cues, cues);

    // The settings file is written in every case, with the counters as they are now.
    ASSERT_TRUE(QFile::exists(rig.store_path()));
    EXPECT_EQ(records::load_store(rig.store_path()).stats, rig.stats);
    // A history record and a portal report only for a match with a winner.
    if (c.result) {
      ASSERT_EQ(rig.hall.size(), 1);
      EXPECT_EQ(rig.hall[0].toObject()["result"].toString(), c.result);
      EXPECT_EQ(rig.hall[0].toObject()["level"].toString(), records::level_key(c.level));
      EXPECT_EQ(records::load_hall(rig.hall_path()), rig.hall);
      EXPECT_EQ(rig.screens.reports, std::vector<bool>{c.wins == 1});
    } else {
      EXPECT_TRUE(rig.hall.isEmpty());
      EXPECT_FALSE(QFile::exists(rig.hall_path()));
      EXPECT_TRUE(rig.screens.reports.empty());
    }

    // The result dialog; its record line already counts this match.
    ASSERT_TRUE(rig.screens.modal);
    EXPECT_EQ(rig.screens.title, c.headline);
    ASSERT_EQ(rig.screens.lines.size(), 3);
    EXPECT_EQ(rig.screens.lines.value(0), c.detail);
    EXPECT_EQ(rig.screens.lines.value(1), "Карта 10 · ход 1");
    EXPECT_EQ(rig.screens.lines.value(2), rig.screens.record_line());
    EXPECT_EQ(rig.screens.buttons, (std::vector<ModalButton>{{"Новая карта", DialogAct::again},
                                                             {"Та же карта", DialogAct::same},
                                                             {"В меню", DialogAct::menu}}));
  }
}

// Wins the match on a two-cell row: the human's three dice take the computer's only die.
void win_at_once(FlowRig& rig) {
  rig.load(row_map({{0, 3}, {1, 1}}));
  rig.flow.act(HumanAction::tap(0));
  rig.flow.act(HumanAction::tap(1));
  ASSERT_EQ(rig.flow.view().phase, Phase::over);
}

TEST(Conclude, NoReportWithoutAClaimedName) {
  FlowRig rig;
  win_at_once(rig);
  EXPECT_TRUE(rig.screens.reports.empty());
  EXPECT_EQ(rig.stats.wins, 1);
}

TEST(Conclude, ASecondConclusionChangesNothing) {
  FlowRig rig;
  win_at_once(rig);
  // Late decisions of the same match: a stall answer, a surrender, the turn's steps.
  rig.flow.act(HumanAction::accept_stall());
  rig.flow.act(HumanAction::decline_stall());
  rig.flow.act(HumanAction::surrender());
  EXPECT_TRUE(rig.flow.match_act(DialogAct::stall_yes));
  EXPECT_TRUE(rig.flow.match_act(DialogAct::surrender));
  rig.flow.act(HumanAction::tap(0));
  rig.flow.act(HumanAction::request_end());
  rig.flow.act(HumanAction::auto_spend());
  rig.sched.advance(2.0);
  EXPECT_EQ(rig.screens.titles, std::vector<QString>{"Победа"});
  EXPECT_EQ(rig.stats.wins, 1);
  EXPECT_EQ(rig.stats.losses, 0);
  EXPECT_EQ(rig.hall.size(), 1);
  EXPECT_EQ(rig.screens.cues, (std::vector<Cue>{Cue::win, Cue::victory}));
  EXPECT_EQ(rig.flow.view().phase, Phase::over);
  EXPECT_EQ(rig.s().round, 1);
}

TEST(Surrender, IsALossWithNoWinner) {
  FlowRig rig;
  rig.config.level = "medium";
  rig.load(row_map({{0, 3}, {1, 3}}));
  rig.screens.open_pause();
  EXPECT_TRUE(rig.flow.match_act(DialogAct::surrender));

  EXPECT_EQ(rig.flow.view().phase, Phase::over);
  EXPECT_EQ(rig.screens.title, "Поражение");
  EXPECT_EQ(rig.screens.lines.value(0), "Ваши клетки закончились.");
  EXPECT_EQ(rig.stats.losses, 1);
  EXPECT_EQ(rig.stats.medium_losses, 1);
  EXPECT_EQ(rig.screens.cues, std::vector<Cue>{Cue::lose});
  ASSERT_EQ(rig.hall.size(), 1);
  EXPECT_EQ(rig.hall[0].toObject()["result"].toString(), "loss");
  EXPECT_EQ(rig.hall[0].toObject()["level"].toString(), "medium");
}

TEST(Surrender, OutsideAMatchDoesNothing) {
  FlowRig rig;
  rig.flow.act(HumanAction::surrender());  // no match
  EXPECT_EQ(rig.flow.view().phase, Phase::menu);
  rig.load(row_map({{0, 3}, {1, 3}}));
  rig.flow.to_menu();
  rig.flow.act(HumanAction::surrender());  // back in the menu
  EXPECT_EQ(rig.flow.view().phase, Phase::menu);
  EXPECT_EQ(rig.stats.losses, 0);
}

TEST(ResultDialog, SameMapReplaysTheSeedAndNewMapDrawsAnother) {
  FlowRig rig;
  rig.config.size = "S";
  rig.flow.act(HumanAction::start(123456));
  const std::vector<Cell> first_map = rig.s().cells;
  const QString first_line = rig.flow.view().log_lines.front();
  rig.flow.act(HumanAction::surrender());

  EXPECT_TRUE(rig.flow.match_act(DialogAct::same));
  EXPECT_EQ(rig.flow.view().phase, Phase::play);
  EXPECT_FALSE(rig.screens.modal);
  EXPECT_EQ(rig.flow.view().log_lines, QStringList{first_line});
  ASSERT_EQ(rig.s().cells.size(), first_map.size());
  for (std::size_t i = 0; i < first_map.size(); ++i) {
    EXPECT_EQ(rig.s().cells[i].owner, first_map[i].owner);
    EXPECT_EQ(rig.s().cells[i].dice, first_map[i].dice);
  }

  rig.flow.act(HumanAction::surrender());
  rig.next_random = 99;
  EXPECT_TRUE(rig.flow.match_act(DialogAct::again));
  EXPECT_EQ(rig.flow.view().phase, Phase::play);
  EXPECT_NE(rig.s().setup.seed, 123456);
  EXPECT_EQ(rig.s().setup.seed, (rig.sched.unix_ms() ^ 99) & 0xffffffffLL);

  rig.flow.act(HumanAction::surrender());
  EXPECT_TRUE(rig.flow.match_act(DialogAct::menu));
  EXPECT_EQ(rig.flow.view().phase, Phase::menu);
  EXPECT_EQ(rig.screens.shown_menu, 1);
  EXPECT_FALSE(rig.flow.match_act(DialogAct::rules));  // Main's own act
}

TEST(ResultDialog, CannotBeClosed) {
  FlowRig rig;
  win_at_once(rig);
  rig.flow.close_modal();
  EXPECT_TRUE(rig.screens.modal);
  EXPECT_EQ(rig.screens.title, "Победа");
}

}  // namespace
