// One whole match through the real window: the menu's start button, strikes on the board,
// Enter to move on, the computer's turns on the clock, and the result dialog's real buttons.
#include <QFile>

#include "records/settings_rules.h"
#include "rules/ai.h"
#include "rules/hex.h"
#include "support/artifacts.h"
#include "support/find_widget.h"
#include "ui/board.h"
#include "ui/game_screen.h"
#include "ui/main_fixture.h"

using test_support::find;

namespace {

using ui::GameScreen;
using ui_test::MainFixture;

class FullMatch : public MainFixture {
 protected:
  MatchFlow& flow() { return main->flow(); }

  // The strike a careful player makes: the surest, then the one with the most dice to spare;
  // none when nothing is better than an even chance.
  std::optional<AttackOption> best_strike() {
    const MatchState& s = *flow().view().state;
    std::optional<AttackOption> best;
    double best_score = 0;
    for (const AttackOption& o : Sim::list_attacks(s, s.turn)) {
      const double score = 100 * Ai::chance(o.ad, o.dd) + (o.ad - o.dd);
      if (Ai::chance(o.ad, o.dd) >= 0.5 && (!best || score > best_score)) {
        best = o;
        best_score = score;
      }
    }
    return best;
  }

  Board& board() { return main->game_screen().board(); }
  GameScreen& screen() { return main->game_screen(); }

  // Where a cell's centre lies on the board widget.
  QPoint on_board(int id) {
    const Cell& c = flow().view().state->cells[id];
    const Hex::Point w = Hex::center(c.q, c.r);
    const Board& b = board();
    return QPointF((w.x - b.cam().x()) * b.zoom() + b.width() / 2.0,
                   (w.y - b.cam().y()) * b.zoom() + b.height() / 2.0)
        .toPoint();
  }
  void tap_cell(int id) {
    QTest::mouseClick(&board(), Qt::LeftButton, Qt::NoModifier, on_board(id));
    settle();
  }
  void hold_cell(int id) {
    QTest::mousePress(&board(), Qt::LeftButton, Qt::NoModifier, on_board(id));
    clock.advance(0.5);
    QTest::mouseRelease(&board(), Qt::LeftButton, Qt::NoModifier, on_board(id));
    settle();
  }
  int own_cell_with_room() {
    const MatchState& s = *flow().view().state;
    for (const Cell& c : s.cells)
      if (c.owner == s.turn && c.dice < Sim::MAX_DICE) return c.id;
    return -1;
  }

  // Plays until the result dialog shows, pressing what a player presses: cells on the board,
  // the end button or Enter, a hold and the automatic spread now and then, and "Ускорить".
  // Returns the number of human turns.
  int play_to_the_end() {
    int turns = 0;
    bool sped_up = false;
    for (int guard = 0; guard < 200000 && flow().view().phase != Phase::over; ++guard) {
      if (modal_shown()) {
        // The only dialog a match opens by itself before its end is the stall offer.
        EXPECT_TRUE(flow().view().stall_open);
        click_modal("Закончить");
        continue;
      }
      switch (flow().view().phase) {
        case Phase::play:
          if (flow().view().state->round > 120) {
            press(Qt::Key_Escape);
            click_modal("Сдаться");
          } else if (const auto strike = best_strike()) {
            tap_cell(strike->from);
            EXPECT_EQ(flow().view().selection, strike->from);
            if (flow().view().selection != strike->from) return turns;
            tap_cell(strike->to);
            EXPECT_TRUE(flow().view().phase == Phase::over ||
                        flow().view().state->cells[strike->from].dice == 1)
                << "the strike did not happen";
          } else {
            EXPECT_EQ(find<QPushButton>(screen(), "end_btn")->text(), "Распределить очки");
            click(find<QPushButton>(screen(), "end_btn"));  // on to spending
            ++turns;
          }
          break;
        case Phase::spend:
          if (turns % 3 == 1 && flow().view().points > 0 && flow().view().spent.empty() &&
              own_cell_with_room() >= 0) {
            const int points = flow().view().points;
            hold_cell(own_cell_with_room());
            EXPECT_LT(flow().view().points, points) << "the hold placed nothing";
            if (flow().view().phase == Phase::spend && !flow().view().spent.empty())
              click(find<QPushButton>(screen(), "undo_btn"));
          } else if (turns % 3 == 2 && find<QPushButton>(screen(), "auto_btn")->isVisible()) {
            click(find<QPushButton>(screen(), "auto_btn"));
          } else if (turns % 2) {
            press(Qt::Key_Return);  // the points left are spread at random
          } else {
            EXPECT_EQ(find<QPushButton>(screen(), "end_btn")->text(), "Завершить ход");
            click(find<QPushButton>(screen(), "end_btn"));
          }
          break;
        case Phase::ai:
          if (!sped_up && turns == 2) {
            EXPECT_EQ(find<QPushButton>(screen(), "end_btn")->text(), "Ускорить");
            click(find<QPushButton>(screen(), "end_btn"));
            sped_up = true;
          }
          clock.frame(1.0 / 60);
          break;
        default:
          ADD_FAILURE() << "phase " << phase_name(flow().view().phase).toStdString();
          return turns;
      }
    }
    return turns;
  }
};

TEST_F(FullMatch, SmallMapAgainstOneOpponentFromTheFirstTurnToTheResult) {
  start({412, 915});
  click(find<QPushButton>(menu(), "size_S"));
  ASSERT_EQ(main->config.bots, 1);
  click(find<QPushButton>(menu(), "start_btn"));

  ASSERT_EQ(flow().view().phase, Phase::play);
  ASSERT_TRUE(flow().view().state);
  EXPECT_EQ(flow().view().state->players.size(), 2u);
  EXPECT_TRUE(main->game().isVisible());
  EXPECT_FALSE(menu().isVisible());
  clock.frame();  // the board fits the new map at the end of the frame
  const QString opening = flow().view().log_lines.front();
  EXPECT_TRUE(opening.startsWith("Карта ") && opening.endsWith(" · Малая"))
      << opening.toStdString();

  test_support::save_screenshot(*main, "full_match_start.png");

  const int turns = play_to_the_end();
  EXPECT_GE(turns, 1);
  ASSERT_EQ(flow().view().phase, Phase::over);
  ASSERT_TRUE(modal_shown());
  const QString headline = modal_title();
  EXPECT_TRUE(headline == "Победа" || headline == "Поражение" || headline == "Ничья")
      << headline.toStdString();
  const QStringList lines = main->modal().lines();
  ASSERT_GE(lines.size(), 3);
  EXPECT_EQ(lines[1], QString("Карта %1 · ход %2")
                          .arg(match_texts::map_code(flow().view().state->setup.seed))
                          .arg(flow().view().state->round));
  EXPECT_EQ(lines[2], records::record_line(main->stats));
  for (const char* caption : {"Новая карта", "Та же карта", "В меню"})
    EXPECT_NE(modal_button(caption), nullptr) << caption;
  test_support::save_screenshot(*main, "full_match_result.png");

  // The counters and the history are on disk; the dialog does not close.
  const records::Stats stats = saved().stats;
  if (headline == "Ничья") {
    EXPECT_EQ(stats.wins + stats.losses, 0);
  } else {
    EXPECT_EQ(stats.wins + stats.losses, 1);
    EXPECT_EQ(records::load_hall(main->hall_path()).size(), 1);
  }
  main->close_modal();
  EXPECT_TRUE(modal_shown());

  // "Та же карта": the same map from its first turn.
  click_modal("Та же карта");
  EXPECT_EQ(flow().view().phase, Phase::play);
  EXPECT_FALSE(modal_shown());
  EXPECT_EQ(flow().view().log_lines, QStringList{opening});

  // Esc opens the pause; "В меню" leaves, and the abandoned match stays still.
  press(Qt::Key_Return);
  press(Qt::Key_Return);
  press(Qt::Key_Escape);
  ASSERT_EQ(modal_title(), "Пауза");
  click_modal("В меню");
  EXPECT_EQ(flow().view().phase, Phase::menu);
  EXPECT_TRUE(menu().isVisible());
  EXPECT_FALSE(main->screen_awake().on());
  const std::vector<Cell> left = flow().view().state->cells;
  clock.advance(3.0);
  for (std::size_t i = 0; i < left.size(); ++i)
    EXPECT_EQ(flow().view().state->cells[i].dice, left[i].dice);
}

}  // namespace
