// The game screen in the real window: the HUD in every phase on a phone and on a tablet, the
// hints and the cue with its memory, the arrangements and the refit when the window changes, and
// the screenshots a person looks at.
#include "ui/game_screen.h"

#include <QGraphicsOpacityEffect>
#include <QScrollArea>
#include <QScrollBar>

#include "app/game_colors.h"
#include "support/artifacts.h"
#include "support/find_widget.h"
#include "ui/main_fixture.h"

using test_support::find;

namespace {

using ui_test::MainFixture;

class GameScreenTest : public MainFixture {
 protected:
  MatchFlow& flow() { return main->flow(); }
  ui::GameScreen& screen() { return main->game_screen(); }
  Board& board() { return screen().board(); }

  void begin(QSize size, bool fog = false, const QString& map = "S", int bots = 1) {
    start(size);
    main->config.bots = bots;
    main->config.fog = fog;
    main->config.size = map;
    main->config.size_touched = true;
    start_new_match();
    clock.frame();  // the new match is fitted at the end of its first frame
    settle();
  }

  // Where a cell's centre is on the board, in the board's own pixels.
  QPoint cell_point(int id) {
    const Cell& c = flow().view().state->cells[id];
    const Hex::Point w = Hex::center(c.q, c.r);
    return QPointF((w.x - board().cam().x()) * board().zoom() + board().width() / 2.0,
                   (w.y - board().cam().y()) * board().zoom() + board().height() / 2.0)
        .toPoint();
  }
  void tap_cell(int id) {
    QTest::mouseClick(&board(), Qt::LeftButton, {}, cell_point(id));
    settle();
  }
  int own_cell_with_room() {
    for (const Cell& c : flow().view().state->cells)
      if (c.owner == flow().view().state->turn && c.dice < Sim::MAX_DICE) return c.id;
    return -1;
  }
  int own_cell_that_strikes() {
    const auto attacks = Sim::list_attacks(*flow().view().state, flow().view().state->turn);
    return attacks.empty() ? -1 : attacks.front().from;
  }

  QString turn_text() { return find<QLabel>(screen(), "turn_label")->text(); }
  QString hint() { return find<QLabel>(screen(), "hint_label")->text(); }
  bool cue_shown() { return !find<QFrame>(screen(), "notice")->isHidden(); }
  QString cue() { return find<QLabel>(screen(), "notice_label")->text(); }
  std::vector<QString> pip_texts() {
    std::vector<QString> out;
    for (QLabel* l : find<QWidget>(screen(), "pips")->findChildren<QLabel*>())
      out.push_back(l->text());
    return out;
  }
  std::vector<QWidget*> cards() {
    const auto found = find<QWidget>(screen(), "players_box")
                           ->findChildren<QWidget*>("player_card", Qt::FindDirectChildrenOnly);
    return {found.begin(), found.end()};
  }
  static bool dimmed(QWidget* w) {
    return qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect()) != nullptr;
  }

  // Computer turns run on the clock; this lets them finish.
  void run_computers() {
    for (int i = 0; i < 4000 && flow().view().phase == Phase::ai; ++i) clock.frame(0.05);
    settle();
  }
};

TEST_F(GameScreenTest, APhoneTurnFromStrikesToSpendingToTheComputer) {
  begin({412, 915});
  const MatchState& st = *flow().view().state;
  ASSERT_EQ(flow().view().phase, Phase::play);
  EXPECT_EQ(screen().arrangement(), Layout::Arrangement::phone);
  EXPECT_EQ(turn_text(), "Ваш ход");
  // Round 1: the human moves first and gets exactly its cell count.
  EXPECT_TRUE(find<QFrame>(screen(), "stock")->isVisible());
  EXPECT_EQ(find<QLabel>(screen(), "stock_num")->text(),
            QString::number(Sim::census(st).counts[0]));
  EXPECT_EQ(find<QLabel>(screen(), "stock_label")->text(), "К РАСКЛАДКЕ");
  EXPECT_EQ(find<QPushButton>(screen(), "end_btn")->text(), "Распределить очки");
  EXPECT_TRUE(find<QPushButton>(screen(), "end_btn")->isEnabled());
  EXPECT_FALSE(find<QPushButton>(screen(), "auto_btn")->isVisible());
  EXPECT_FALSE(find<QPushButton>(screen(), "undo_btn")->isVisible());
  EXPECT_TRUE(find<QWidget>(screen(), "pips")->isVisible());
  EXPECT_FALSE(find<QWidget>(screen(), "players_box")->isVisible());
  EXPECT_FALSE(find<QWidget>(screen(), "log_panel")->isVisible());
  EXPECT_EQ(hint(), "Выберите свою клетку с двумя и более костями.");
  EXPECT_EQ(pip_texts().size(), 2u);
  EXPECT_EQ(pip_texts()[0], QString("Малахит %1").arg(Sim::census(st).counts[0]));

  // A selection through a real click on the board.
  const int from = own_cell_that_strikes();
  ASSERT_GE(from, 0);
  tap_cell(from);
  EXPECT_EQ(flow().view().selection, from);
  EXPECT_EQ(board().selection(), from);
  EXPECT_EQ(hint(), "Удар ±1: из большего веса вычитается меньший. Ваша клетка станет 1.");
  test_support::save_screenshot(*main, "game_phone_play_selected.png");

  press(Qt::Key_Return);
  ASSERT_EQ(flow().view().phase, Phase::spend);
  const int budget = flow().view().points;
  EXPECT_EQ(find<QLabel>(screen(), "stock_num")->text(), QString::number(budget));
  EXPECT_EQ(find<QLabel>(screen(), "stock_label")->text(), "СВОБОДНО");
  EXPECT_EQ(find<QPushButton>(screen(), "end_btn")->text(), "Завершить ход");
  EXPECT_TRUE(find<QPushButton>(screen(), "auto_btn")->isVisible());
  EXPECT_FALSE(find<QPushButton>(screen(), "undo_btn")->isVisible());
  EXPECT_EQ(hint(),
            QString("Нажмите клетку — одно очко, удержите — до 9. Осталось %1.").arg(budget));
  EXPECT_FALSE(cue_shown());
  test_support::save_screenshot(*main, "game_phone_spend.png");

  // Every point by hand.
  while (flow().view().points > 0 && flow().view().phase == Phase::spend)
    tap_cell(own_cell_with_room());
  ASSERT_EQ(flow().view().phase, Phase::spend);
  EXPECT_EQ(find<QLabel>(screen(), "stock_num")->text(), "0");
  EXPECT_FALSE(find<QPushButton>(screen(), "auto_btn")->isVisible());
  EXPECT_TRUE(find<QPushButton>(screen(), "undo_btn")->isVisible());
  EXPECT_EQ(hint(), "Очки разложены. Завершите ход.");
  ASSERT_TRUE(cue_shown());
  EXPECT_EQ(cue(), "Закончите ход");

  // Backspace dismisses it, takes the point back, and the render that finds no cue forgets it.
  press(Qt::Key_Backspace);
  EXPECT_FALSE(cue_shown());
  EXPECT_EQ(flow().view().points, 1);
  EXPECT_EQ(screen().cue_dismissed(), "");
  tap_cell(own_cell_with_room());
  EXPECT_TRUE(cue_shown());
  // A tap with no point left places nothing; its press dismissed the cue for good.
  tap_cell(own_cell_with_room());
  EXPECT_FALSE(cue_shown());
  EXPECT_EQ(screen().cue_dismissed(), "Закончите ход");

  press(Qt::Key_Return);
  ASSERT_EQ(flow().view().phase, Phase::ai);
  EXPECT_EQ(turn_text(), "Киноварь");
  EXPECT_FALSE(find<QFrame>(screen(), "stock")->isVisible());
  EXPECT_EQ(find<QPushButton>(screen(), "end_btn")->text(), "Ускорить");
  EXPECT_TRUE(find<QPushButton>(screen(), "end_btn")->styleSheet().contains("#243044"));
  EXPECT_TRUE(
      find<QPushButton>(screen(), "end_btn")->styleSheet().contains("#f6f3ec"));  // light ink on it
  const int opening =
      Sim::spend_budget(*flow().view().state) - Sim::census(*flow().view().state).counts[1];
  ASSERT_GT(opening, 0);
  EXPECT_EQ(hint(), QString("Фора первого круга +%1. Соперник раскладывает её вместе со своими "
                            "очками.")
                        .arg(opening));
  EXPECT_FALSE(cue_shown());
  run_computers();
}

TEST_F(GameScreenTest, APressArmsAHoldOnlyOnAnOwnCellWithRoomWhilePointsAreLeft) {
  begin({412, 915});
  const MatchState& st = *flow().view().state;
  auto cells_that_may_hold = [&] {
    std::vector<int> out;
    for (const Cell& c : st.cells)
      if (board().may_hold(c.id)) out.push_back(c.id);
    return out;
  };
  auto own_with_room = [&] {
    std::vector<int> out;
    for (const Cell& c : st.cells)
      if (c.owner == st.turn && c.dice < Sim::MAX_DICE) out.push_back(c.id);
    return out;
  };
  ASSERT_EQ(flow().view().phase, Phase::play);
  EXPECT_EQ(cells_that_may_hold(), std::vector<int>{});
  press(Qt::Key_Return);
  ASSERT_EQ(flow().view().phase, Phase::spend);
  ASSERT_GT(flow().view().points, 0);
  EXPECT_EQ(cells_that_may_hold(), own_with_room());
  EXPECT_FALSE(own_with_room().empty());
  // A real hold on the fullest own cell: filled up to nine, it arms no hold any more.
  int fullest = -1;
  for (int id : own_with_room())
    if (fullest < 0 || st.cells[id].dice > st.cells[fullest].dice) fullest = id;
  ASSERT_LE(Sim::MAX_DICE - st.cells[fullest].dice, flow().view().points - 1);
  QTest::mousePress(&board(), Qt::LeftButton, {}, cell_point(fullest));
  clock.advance(0.5);
  QTest::mouseRelease(&board(), Qt::LeftButton, {}, cell_point(fullest));
  settle();
  ASSERT_EQ(st.cells[fullest].dice, Sim::MAX_DICE);
  ASSERT_GT(flow().view().points, 0);
  EXPECT_FALSE(board().may_hold(fullest));
  EXPECT_EQ(cells_that_may_hold(), own_with_room());
  // No points left: no cell.
  click(find<QPushButton>(screen(), "auto_btn"));
  ASSERT_EQ(flow().view().phase, Phase::spend);
  EXPECT_EQ(flow().view().points, 0);
  EXPECT_EQ(cells_that_may_hold(), std::vector<int>{});
}

TEST_F(GameScreenTest, TheTabletRailAndTheEndOfTheMatch) {
  begin({1107, 776}, false, "M");
  EXPECT_EQ(screen().arrangement(), Layout::Arrangement::tablet);
  EXPECT_EQ(turn_text(), "Ваш ход · раунд 1");
  EXPECT_FALSE(find<QWidget>(screen(), "pips")->isVisible());
  EXPECT_TRUE(find<QWidget>(screen(), "players_box")->isVisible());
  EXPECT_TRUE(find<QWidget>(screen(), "log_panel")->isVisible());
  const auto c = cards();
  ASSERT_EQ(c.size(), 2u);
  const QStringList card0 = [&] {
    QStringList t;
    for (QLabel* l : c[0]->findChildren<QLabel*>()) t << l->text();
    return t;
  }();
  const Census census = Sim::census(*flow().view().state);
  EXPECT_EQ(
      card0,
      QStringList(
          {"Малахит",
           QString("%1 клеток · %2 костей · игрок").arg(census.counts[0]).arg(census.dice[0])}));
  EXPECT_TRUE(c[0]->styleSheet().contains("2px solid #5fbf7a"));  // on turn
  EXPECT_TRUE(c[1]->styleSheet().contains("1px solid #313a4b"));
  // The journal's first line is the match start.
  const auto lines = find<QWidget>(screen(), "log_list")->findChildren<QLabel*>();
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.front()->text().startsWith("Карта "));

  const int from = own_cell_that_strikes();
  ASSERT_GE(from, 0);
  tap_cell(from);
  test_support::save_screenshot(*main, "game_tablet_play_selected.png");
  press(Qt::Key_Return);
  test_support::save_screenshot(*main, "game_tablet_spend.png");
  press(Qt::Key_Return);
  ASSERT_EQ(flow().view().phase, Phase::ai);
  EXPECT_EQ(turn_text(), "Киноварь · раунд 1");
  EXPECT_TRUE(cards()[1]->styleSheet().contains("2px solid #e15b5b"));  // now on turn
  run_computers();
  ASSERT_EQ(flow().view().phase, Phase::play);
  EXPECT_EQ(turn_text(), "Ваш ход · раунд 2");

  // Give up from the pause dialog: the result dialog over the last state.
  press(Qt::Key_Escape);
  click_modal("Сдаться");
  ASSERT_EQ(flow().view().phase, Phase::over);
  EXPECT_EQ(turn_text(), "Конец партии");
  EXPECT_EQ(find<QPushButton>(screen(), "end_btn")->text(), "Партия окончена");
  EXPECT_FALSE(find<QPushButton>(screen(), "end_btn")->isEnabled());
  EXPECT_FALSE(find<QFrame>(screen(), "stock")->isVisible());
  EXPECT_FALSE(find<QPushButton>(screen(), "auto_btn")->isVisible());
  EXPECT_FALSE(find<QPushButton>(screen(), "undo_btn")->isVisible());
  EXPECT_EQ(hint(), "");
  EXPECT_FALSE(cue_shown());
  EXPECT_EQ(board().phase(), Phase::over);
  test_support::save_screenshot(*main, "game_tablet_result.png");
  click_modal("В меню");
  EXPECT_TRUE(menu().isVisible());
  EXPECT_FALSE(screen().isVisible());
}

TEST_F(GameScreenTest, UnderFogOnlyTheHumansCountsShow) {
  begin({412, 915}, true);
  const auto pips = pip_texts();
  ASSERT_EQ(pips.size(), 2u);
  EXPECT_EQ(pips[1], "Киноварь ·");
  EXPECT_NE(pips[0], "Малахит ·");
  tap_cell(own_cell_that_strikes());
  test_support::save_screenshot(*main, "game_phone_fog.png");
  main->resize(1107, 776);
  settle();
  clock.frame();
  const auto c = cards();
  ASSERT_EQ(c.size(), 2u);
  main->render_hud();
  const auto again = cards();
  const auto labels = again[1]->findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 2);
  EXPECT_EQ(labels[1]->text(), "в тумане");
  test_support::save_screenshot(*main, "game_tablet_fog.png");
}

TEST_F(GameScreenTest, AColourWithoutCellsIsDimmedAndReadsZero) {
  begin({1107, 776}, false);
  MatchState st = *flow().view().state;
  for (Cell& c : st.cells)
    if (c.owner == 1) c.owner = 0;
  // Begun as it stands (the match would end at its next check, after a capture or a turn).
  flow().begin_prepared(st);
  main->render_hud();
  const auto c = cards();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_TRUE(dimmed(c[1]));
  EXPECT_FALSE(dimmed(c[0]));
  const auto labels = c[1]->findChildren<QLabel*>();
  EXPECT_EQ(labels[1]->text(), "0 клеток · 0 костей · Твёрдый");
}

// The pips, the cards and the journal's lines are kept from render to render: each render must
// still say everything anew (a colour lit again, the count of colours of the next match, the
// journal line by line).
TEST_F(GameScreenTest, KeptPipsCardsAndLinesFollowEveryRender) {
  begin({1107, 776}, false, "S", 3);
  auto pips = [&] { return find<QWidget>(screen(), "pips")->findChildren<QLabel*>(); };
  auto journal = [&] {
    QStringList out;
    for (QLabel* l : find<QWidget>(screen(), "log_list")->findChildren<QLabel*>()) out << l->text();
    return out;
  };
  const MatchState whole = *flow().view().state;
  ASSERT_EQ(cards().size(), 4u);
  ASSERT_EQ(pips().size(), 4);
  MatchState without = whole;
  for (Cell& c : without.cells)
    if (c.owner == 2) c.owner = 0;
  flow().begin_prepared(without);
  main->render_hud();
  EXPECT_TRUE(dimmed(cards()[2]));
  EXPECT_TRUE(dimmed(pips()[2]));
  EXPECT_EQ(pips()[2]->text(), GameColors::name_of(2) + " 0");

  flow().begin_prepared(whole);
  main->render_hud();
  const Census census = Sim::census(whole);
  for (int id = 0; id < 4; ++id) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(dimmed(cards()[std::size_t(id)]));
    EXPECT_FALSE(dimmed(pips()[id]));
    EXPECT_EQ(pips()[id]->text(),
              QString("%1 %2").arg(GameColors::name_of(id)).arg(census.counts[id]));
  }
  EXPECT_EQ(journal(), flow().view().log_lines);

  // The next match has two colours: two pips and two cards, the journal its own.
  press(Qt::Key_Escape);
  click_modal("Сдаться");
  click_modal("В меню");
  main->config.bots = 1;
  start_new_match();
  settle();
  EXPECT_EQ(cards().size(), 2u);
  ASSERT_EQ(pips().size(), 2);
  EXPECT_EQ(pips()[1]->text(), QString("%1 %2")
                                   .arg(GameColors::name_of(1))
                                   .arg(Sim::census(*flow().view().state).counts[1]));
  EXPECT_EQ(journal(), flow().view().log_lines);
}

TEST_F(GameScreenTest, TheNoStrikeCueAppearsAtOnceAndAPressDismissesIt) {
  begin({412, 915});
  // Every own cell down to one die: no strike left this turn.
  MatchState weak = *flow().view().state;
  for (Cell& c : weak.cells)
    if (c.owner == 0) c.dice = 1;
  flow().begin_prepared(weak);
  settle();
  ASSERT_TRUE(cue_shown());
  EXPECT_EQ(cue(), "Распределить очки");
  EXPECT_EQ(hint(), "Атак больше нет. Перейдите к раскладке.");
  // A press on the board (here on empty space) hides it, and renders keep it hidden.
  QTest::mouseClick(&board(), Qt::LeftButton, {}, QPoint(2, 2));
  settle();
  EXPECT_FALSE(cue_shown());
  tap_cell(own_cell_with_room());
  EXPECT_FALSE(cue_shown());
  EXPECT_EQ(screen().cue_dismissed(), "Распределить очки");
  // A new human turn forgets it.
  flow().begin_prepared(weak);
  EXPECT_TRUE(cue_shown());
}

TEST_F(GameScreenTest, ThePinchHintOnlyOnPhonesAndOnlyAtRenders) {
  begin({412, 915}, false, "XXL");
  ASSERT_LT(board().zoom(), 15);  // XXL on a phone is fitted small
  main->render_hud();
  EXPECT_EQ(hint(), "Разведите пальцы, чтобы увеличить клетки.");
  QWheelEvent zoom_in(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, 600), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&board(), &zoom_in);
  EXPECT_GE(board().zoom(), 15);
  EXPECT_EQ(hint(), "Разведите пальцы, чтобы увеличить клетки.");  // zooming alone changes nothing
  main->render_hud();
  EXPECT_EQ(hint(), "Выберите свою клетку с двумя и более костями.");
}

TEST_F(GameScreenTest, ResizingWithinAClassKeepsTheZoomAndAcrossClassesRefits) {
  begin({412, 915});
  const double fitted = board().zoom();
  EXPECT_DOUBLE_EQ(board().fit_zoom(), fitted);
  // Unzoomed, a smaller phone refits (turning one changes the arrangement: see the
  // arrangement tests).
  main->resize(360, 740);
  settle();
  clock.frame();
  EXPECT_EQ(screen().arrangement(), Layout::Arrangement::phone);
  EXPECT_FALSE(board().pinched());
  EXPECT_DOUBLE_EQ(board().zoom(), board().fit_zoom());
  EXPECT_NE(board().zoom(), fitted);
  // Zoomed, back to the larger phone keeps the zoom.
  QWheelEvent zoom_in(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&board(), &zoom_in);
  const double zoomed = board().zoom();
  main->resize(412, 915);
  settle();
  clock.frame();
  EXPECT_TRUE(board().pinched());
  EXPECT_DOUBLE_EQ(board().zoom(), zoomed);
  // Opening the fold: the rail, and the whole map again although the user had zoomed.
  main->resize(1000, 800);
  settle();
  clock.frame();
  EXPECT_EQ(screen().arrangement(), Layout::Arrangement::tablet);
  EXPECT_TRUE(find<QWidget>(screen(), "players_box")->isVisible());
  EXPECT_FALSE(find<QWidget>(screen(), "pips")->isVisible());
  EXPECT_FALSE(board().pinched());
  EXPECT_DOUBLE_EQ(board().zoom(), board().fit_zoom());
  EXPECT_EQ(screen().findChild<QWidget*>("rail")->width(), 300);
  // Widening within the class keeps the rail's width.
  main->resize(1107, 800);
  settle();
  clock.frame();
  EXPECT_EQ(screen().findChild<QWidget*>("rail")->width(), 300);
  EXPECT_EQ(find<QLabel>(screen(), "stock_num")->font().pixelSize(), 56);
}

TEST_F(GameScreenTest, ANewMatchShowsTheWholeMapAfterAZoom) {
  begin({1107, 776});
  QWheelEvent zoom_in(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&board(), &zoom_in);
  ASSERT_TRUE(board().pinched());
  press(Qt::Key_Escape);
  click_modal("Сдаться");
  click_modal("Новая карта");
  clock.frame();
  EXPECT_FALSE(board().pinched());
  EXPECT_DOUBLE_EQ(board().zoom(), board().fit_zoom());
  // The centre button fits at once.
  QApplication::sendEvent(&board(), &zoom_in);
  click(find<QPushButton>(screen(), "fit_btn"));
  EXPECT_FALSE(board().pinched());
}

TEST_F(GameScreenTest, TheBannerShowsOverTheBoardAndLetsPressesThrough) {
  begin({412, 915});
  main->banner_show("8→1 против 3→4", "Захват · остаток 4");
  EXPECT_TRUE(find<QFrame>(screen(), "banner")->isVisible());
  EXPECT_EQ(find<QLabel>(screen(), "banner_label")->text(), "8→1 против 3→4\nЗахват · остаток 4");
  EXPECT_TRUE(find<QFrame>(screen(), "banner")->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(find<QFrame>(screen(), "notice")->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(
      find<QLabel>(screen(), "hint_label")->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(find<QFrame>(screen(), "banner")->width(), 300);
  EXPECT_EQ(find<QFrame>(screen(), "banner")->y(), 8);
  EXPECT_EQ(find<QFrame>(screen(), "notice")->size(), QSize(300, 64));
  EXPECT_EQ(board().height(),
            find<QWidget>(screen(), "board_wrap")->height() - ui::GameScreen::HINT_STRIP);
  main->banner_hide();
  EXPECT_FALSE(find<QFrame>(screen(), "banner")->isVisible());
}

TEST_F(GameScreenTest, AShortWindowScrollsInsteadOfSqueezing) {
  // A phone turned sideways and a short tablet with four opponents need more height than the
  // window has: the arrangement (or the cards) scrolls, and no element of the turn is squeezed
  // under its least height or laid over another.
  struct Case {
    QSize size;
    int bots;
  };
  const Case cases[] = {
      {{776, 350}, 1}, {{915, 412}, 4}, {{412, 915}, 4}, {{700, 500}, 4}, {{1107, 776}, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.size.width() << "x" << c.size.height() << ", " << c.bots << " opponents");
    begin(c.size, false, "S", c.bots);
    press(Qt::Key_Return);  // spending: the turn's three buttons are shown
    ASSERT_EQ(flow().view().phase, Phase::spend);
    ui::GameScreen& s = screen();
    std::vector<QWidget*> shown;
    for (QWidget* w : std::initializer_list<QWidget*>{
             find<QPushButton>(s, "menu_btn"), find<QPushButton>(s, "fit_btn"),
             find<QLabel>(s, "turn_label"), find<QFrame>(s, "stock"), find<QWidget>(s, "pips"),
             find<QScrollArea>(s, "cards_scroll"), find<QPushButton>(s, "end_btn"),
             find<QPushButton>(s, "auto_btn"), find<QPushButton>(s, "undo_btn"),
             find<QWidget>(s, "log_panel"), find<QWidget>(s, "board_wrap")})
      if (w->isVisible()) shown.push_back(w);
    ASSERT_TRUE(find<QPushButton>(s, "auto_btn")->isVisible());
    auto rect_of = [&](QWidget* w) { return QRect(w->mapTo(&s, QPoint()), w->size()); };
    for (std::size_t i = 0; i < shown.size(); ++i) {
      QWidget* w = shown[i];
      // The least height a layout grants: the one set on the element, else its own hint.
      EXPECT_GE(w->height(),
                w->minimumHeight() > 0 ? w->minimumHeight() : w->minimumSizeHint().height())
          << w->metaObject()->className() << " " << w->objectName().toStdString();
      for (std::size_t j = i + 1; j < shown.size(); ++j)
        EXPECT_FALSE(rect_of(w).intersects(rect_of(shown[j])))
            << w->objectName().toStdString() << " / " << shown[j]->objectName().toStdString();
    }
    EXPECT_GE(find<QLabel>(s, "stock_num")->height(),
              find<QLabel>(s, "stock_num")->minimumSizeHint().height());
    for (QWidget* card : cards()) {
      if (!card->isVisible()) continue;
      const int least = card->hasHeightForWidth() ? card->heightForWidth(card->width())
                                                  : card->minimumSizeHint().height();
      EXPECT_GE(card->height(), least);
    }
    test_support::save_screenshot(
        *main, QString("short_window_%1x%2.png").arg(c.size.width()).arg(c.size.height()));
  }
}

TEST_F(GameScreenTest, AShortRailScrollsToTheCardOfTheColourOnTurn) {
  begin({1107, 680}, false, "S", 4);
  QScrollArea* cards = find<QScrollArea>(screen(), "cards_scroll");
  QScrollBar* bar = cards->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);  // fewer cards fit than there are colours
  // Scrolled away from the human's card, the next render brings it back into view.
  bar->setValue(bar->maximum());
  QTest::mouseClick(&board(), Qt::LeftButton, {}, QPoint(2, 2));  // beside the map: a render
  settle();
  QWidget* active = this->cards()[flow().view().state->turn];
  const int top = active->mapTo(cards->viewport(), QPoint()).y();
  EXPECT_GE(top, 0);
  EXPECT_LE(top + active->height(), cards->viewport()->height());
}

TEST_F(GameScreenTest, TheTurnsButtonsAreUncoveredInEitherArrangement) {
  // Each button is the widget under its own centre, so a real press reaches it: also after the
  // window has switched between the arrangements in both directions.
  begin({412, 915});  // a phone from the start, then opened and folded again
  const QSize sizes[] = {{412, 915}, {1107, 776}, {412, 915}};
  for (const QSize& size : sizes) {
    main->resize(size);
    settle();
    clock.frame();
    SCOPED_TRACE(int(screen().arrangement()));
    for (QPushButton* b :
         {find<QPushButton>(screen(), "menu_btn"), find<QPushButton>(screen(), "fit_btn"),
          find<QPushButton>(screen(), "end_btn")}) {
      const QPoint centre = b->mapTo(main.get(), b->rect().center());
      EXPECT_EQ(main->childAt(centre), b) << b->text().toStdString();
    }
  }
  click(find<QPushButton>(screen(), "menu_btn"));
  EXPECT_EQ(modal_title(), "Пауза");
}

TEST_F(GameScreenTest, ALongHintOnANarrowPhoneIsNotCut) {
  // The handicap hint of a computer turn takes three lines on a 360 px phone.
  begin({360, 780}, false, "S", 4);
  press(Qt::Key_Return);
  press(Qt::Key_Return);
  ASSERT_EQ(flow().view().phase, Phase::ai);
  ASSERT_TRUE(hint().startsWith("Фора первого круга"));
  QLabel* h = find<QLabel>(screen(), "hint_label");
  EXPECT_GE(h->height(), h->heightForWidth(h->width()));
  EXPECT_GT(h->height(), 40);
  EXPECT_EQ(h->geometry().bottom() + 1, find<QWidget>(screen(), "board_wrap")->height() - 4);
  // The board keeps its size, so the map does not move as the hint changes.
  EXPECT_EQ(board().height(),
            find<QWidget>(screen(), "board_wrap")->height() - ui::GameScreen::HINT_STRIP);
  test_support::save_screenshot(*main, "game_phone_narrow_long_hint.png");
}

}  // namespace
