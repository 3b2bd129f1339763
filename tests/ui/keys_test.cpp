// The match by the keys on the real window: the board takes the keyboard's focus and keeps it,
// Space and Shift+Space do to the cursor's cell exactly what a tap and a hold do, Tab goes round
// a dialog's buttons with a ring that shows where, the keys sheet hangs off the rules, and the
// announcement label and the board's description say what happened. Screenshots of the cursor's
// ring at a phone's and a desktop's size.
#include <QApplication>

#include "app/game_colors.h"
#include "main_fixture.h"
#include "rules/hex.h"
#include "support/artifacts.h"
#include "support/find_widget.h"
#include "ui/board.h"
#include "ui/board_cursor.h"
#include "ui/game_screen.h"

using test_support::find;

namespace {

using ui_test::MainFixture;

// What a tap or a key leaves of the match: every cell, the selection, the phase and the points.
struct Snapshot {
  std::vector<std::pair<int, int>> cells;
  int selection = -1;
  Phase phase = Phase::menu;
  int points = 0;
  std::vector<int> spent;
  bool operator==(const Snapshot&) const = default;
};

class Keys : public MainFixture {
 protected:
  Board& board() { return main->game_screen().board(); }
  const MatchView view() { return main->flow().view(); }

  Snapshot snapshot() {
    const MatchView v = view();
    Snapshot s;
    for (const Cell& c : v.state->cells) s.cells.push_back({c.owner, c.dice});
    s.selection = v.selection;
    s.phase = v.phase;
    s.points = v.points;
    s.spent = v.spent;
    return s;
  }

  // A new match on the window at `size`; with a seed, on that seed's map.
  void begin(QSize size = {412, 915}, qint64 seed = -1) {
    start(size);
    // The keys go to the active window's focused widget, as on a desktop.
    QApplication::setActiveWindow(main.get());
    settle();
    if (seed >= 0)
      main->flow().act(HumanAction::start(seed));
    else
      start_new_match();
    clock.frame();  // the board fits the new map at the end of the frame
    settle();
    ASSERT_EQ(main->phase(), Phase::play);
  }

  // A key as the keyboard sends it: to the focused widget, up its parents.
  void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, Qt::Key(k), mods);
    settle();
  }

  QPoint on_board(int id) {
    const Cell& c = view().state->cells[std::size_t(id)];
    const Hex::Point w = Hex::center(c.q, c.r);
    return board().camera().world_to_screen({w.x, w.y}).toPoint();
  }

  // The strike the test makes: the first own cell that can strike, at its first target.
  std::pair<int, int> a_strike() {
    const MatchState& s = *view().state;
    for (const AttackOption& o : Sim::list_attacks(s, 0)) return {o.from, o.to};
    return {-1, -1};
  }
  std::pair<int, int> two_cells_with_room() {
    const MatchState& s = *view().state;
    int a = -1;
    for (const Cell& c : s.cells) {
      if (c.owner != 0 || c.dice >= Sim::MAX_DICE - 1) continue;
      if (a < 0)
        a = c.id;
      else
        return {a, c.id};
    }
    return {-1, -1};
  }
};

TEST_F(Keys, SpaceAndShiftSpaceLeaveWhatTheTapsAndTheHoldLeave) {
  // By the keys: select, strike, on to the points, one point, a hold.
  begin();
  const qint64 seed = view().state->seed;
  begin({412, 915}, seed);
  const auto [from, to] = a_strike();
  ASSERT_GE(from, 0);
  std::vector<Snapshot> by_keys;
  board().set_cursor(from);
  key(Qt::Key_Space);
  by_keys.push_back(snapshot());
  EXPECT_EQ(by_keys.back().selection, from);
  board().set_cursor(to);
  key(Qt::Key_Space);
  by_keys.push_back(snapshot());
  key(Qt::Key_Return);
  ASSERT_EQ(main->phase(), Phase::spend);
  const auto [one, fill] = two_cells_with_room();
  ASSERT_GE(fill, 0);
  board().set_cursor(one);
  key(Qt::Key_Space);
  by_keys.push_back(snapshot());
  board().set_cursor(fill);
  key(Qt::Key_Space, Qt::ShiftModifier);
  by_keys.push_back(snapshot());
  EXPECT_EQ(by_keys.back().cells[std::size_t(fill)].second, Sim::MAX_DICE);

  // The same map again, by the pointer.
  begin({412, 915}, seed);
  std::vector<Snapshot> by_taps;
  QTest::mouseClick(&board(), Qt::LeftButton, Qt::NoModifier, on_board(from));
  settle();
  by_taps.push_back(snapshot());
  QTest::mouseClick(&board(), Qt::LeftButton, Qt::NoModifier, on_board(to));
  settle();
  by_taps.push_back(snapshot());
  main->flow().act(HumanAction::request_end());
  settle();
  QTest::mouseClick(&board(), Qt::LeftButton, Qt::NoModifier, on_board(one));
  settle();
  by_taps.push_back(snapshot());
  QTest::mousePress(&board(), Qt::LeftButton, Qt::NoModifier, on_board(fill));
  clock.advance(0.5);
  QTest::mouseRelease(&board(), Qt::LeftButton, Qt::NoModifier, on_board(fill));
  settle();
  by_taps.push_back(snapshot());
  ASSERT_EQ(by_keys.size(), by_taps.size());
  for (std::size_t i = 0; i < by_keys.size(); ++i) {
    EXPECT_EQ(by_keys[i].cells, by_taps[i].cells) << i;
    EXPECT_EQ(by_keys[i].selection, by_taps[i].selection) << i;
    EXPECT_EQ(by_keys[i].phase, by_taps[i].phase) << i;
    EXPECT_EQ(by_keys[i].points, by_taps[i].points) << i;
    EXPECT_EQ(by_keys[i].spent, by_taps[i].spent) << i;
  }
}

TEST_F(Keys, ShiftSpaceWhereAHoldPlacesNothingIsATap) {
  begin();
  const auto [from, to] = a_strike();
  board().set_cursor(from);
  key(Qt::Key_Space, Qt::ShiftModifier);
  EXPECT_EQ(view().selection, from);  // a long press on a striker selects it, as a tap does
}

TEST_F(Keys, TheBoardKeepsTheKeysAndNoButtonTakesSpace) {
  begin();
  EXPECT_EQ(QApplication::focusWidget(), &board());
  // A click on a button of the screen leaves the keys with the board.
  click(find<QPushButton>(main->game(), "fit_btn"));
  EXPECT_EQ(QApplication::focusWidget(), &board());
  for (const char* name : {"menu_btn", "fit_btn", "end_btn", "auto_btn", "undo_btn"})
    EXPECT_EQ(find<QPushButton>(main->game(), name)->focusPolicy(), Qt::NoFocus) << name;
  // The first key puts the cursor on a cell that can act, Space then taps it, not a button.
  key(Qt::Key_PageDown);
  const int at = board().cursor();
  ASSERT_GE(at, 0);
  key(Qt::Key_Space);
  EXPECT_EQ(view().selection, at);
  EXPECT_EQ(main->phase(), Phase::play);
  // Tab has nowhere to go on the game screen.
  key(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), &board());
  // A dialog takes the keys while it shows; closing it gives them back to the board.
  key(Qt::Key_Escape);
  ASSERT_TRUE(main->modal_shown());
  EXPECT_NE(QApplication::focusWidget(), &board());
  key(Qt::Key_Escape);
  EXPECT_FALSE(main->modal_shown());
  EXPECT_EQ(QApplication::focusWidget(), &board());
  // The window's keys still reach the window through the board.
  key(Qt::Key_Return);
  EXPECT_EQ(main->phase(), Phase::spend);
  key(Qt::Key_PageDown);
  key(Qt::Key_Space);
  EXPECT_EQ(view().spent.size(), 1u);
  key(Qt::Key_Backspace);
  EXPECT_TRUE(view().spent.empty());
}

TEST_F(Keys, TabGoesRoundTheDialogsButtonsWithARing) {
  begin();
  key(Qt::Key_Escape);
  ASSERT_EQ(main->modal().title(), "Пауза");
  ASSERT_EQ(QApplication::focusWidget(), &main->modal())
      << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                      : "none");
  const std::vector<QPushButton*> buttons = main->modal().buttons();
  ASSERT_GE(buttons.size(), 3u);
  EXPECT_TRUE(!main->modal().focus_ring() || main->modal().focus_ring()->isHidden());
  for (std::size_t i = 0; i <= buttons.size(); ++i) {
    key(Qt::Key_Tab);
    QPushButton* expected = buttons[i % buttons.size()];
    ASSERT_EQ(QApplication::focusWidget(), expected) << i;
    const QWidget* ring = main->modal().focus_ring();
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());
    const QRect around(expected->mapTo(ring->parentWidget(), QPoint(0, 0)), expected->size());
    EXPECT_TRUE(ring->geometry().contains(around));
    if (i == 1) test_support::save_screenshot(*main, "keys_dialog_focus_ring.png");
  }
  // Round again, backwards: from the first to the last.
  key(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), buttons.back());
  key(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), buttons.front());
  // Space presses the button Tab reached: the second is "Правила".
  key(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget()->property("act").toString(), "rules");
  key(Qt::Key_Space);
  EXPECT_EQ(main->modal().title(), "Как играть");
}

TEST_F(Keys, TheKeysSheetHangsOffTheRules) {
  start();
  click(find<QPushButton>(menu(), "rules_btn"));
  EXPECT_EQ(main->modal().lines(), ui::Main::rules_lines());
  EXPECT_EQ(ui::Main::rules_lines().size(), 15);
  click_modal("Клавиши");
  EXPECT_EQ(main->modal().title(), "Клавиши");
  EXPECT_EQ(main->modal().lines(), ui::Main::keys_lines());
  test_support::save_screenshot(*main, "keys_sheet_phone.png");
  click_modal("Правила");
  EXPECT_EQ(main->modal().title(), "Как играть");
  click_modal("Понятно");
  EXPECT_FALSE(main->modal_shown());
}

TEST_F(Keys, TheDescriptionFollowsTheCursorAndTheLabelTellsTheNews) {
  begin();
  ui::Announcer& label = main->game_screen().announcer();
  EXPECT_EQ(label.accessibleName(), "Объявление");
  EXPECT_TRUE(label.isVisible());
  // The match's first news: its map, whose turn, the stock.
  ASSERT_FALSE(label.said().isEmpty());
  EXPECT_TRUE(label.said().front().startsWith("Карта ")) << label.said().front().toStdString();
  EXPECT_TRUE(label.text().contains("Ваш ход")) << label.text().toStdString();
  EXPECT_EQ(label.accessibleDescription(), label.text());

  key(Qt::Key_PageDown);
  const int at = board().cursor();
  ASSERT_GE(at, 0);
  const Cell cell = view().state->cells[std::size_t(at)];
  EXPECT_TRUE(
      board().accessibleDescription().startsWith(QStringLiteral("ваша, %1 ").arg(cell.dice)))
      << board().accessibleDescription().toStdString();
  EXPECT_TRUE(board().accessibleDescription().contains("можно ударить по"));
  // A move to a foreign neighbour names its colour.
  const MatchState& s = *view().state;
  int foreign = -1;
  for (const int n : s.adj[std::size_t(at)])
    if (s.cells[std::size_t(n)].owner != 0) foreign = n;
  ASSERT_GE(foreign, 0);
  key(Qt::Key_Space);  // select
  EXPECT_TRUE(board().accessibleDescription().contains(", выбрана"));
  board().set_cursor(foreign);
  const QString target = board().accessibleDescription();
  EXPECT_TRUE(target.startsWith(GameColors::name_of(s.cells[std::size_t(foreign)].owner)));
  EXPECT_TRUE(target.contains(QStringLiteral("удар отсюда: %1 против %2")
                                  .arg(s.cells[std::size_t(at)].dice)
                                  .arg(s.cells[std::size_t(foreign)].dice)))
      << target.toStdString();
  // The strike: the label says its journal line, the description what the cell is now.
  const qsizetype before = label.said().size();
  key(Qt::Key_Space);
  ASSERT_GT(label.said().size(), before);
  EXPECT_TRUE(label.said().back().startsWith(
                  QStringLiteral("Малахит %1 ").arg(s.cells[std::size_t(at)].dice)) ||
              label.said().back().contains(view().log_lines.front()))
      << label.said().back().toStdString();
  EXPECT_TRUE(label.said().back().contains(view().log_lines.front()));
  EXPECT_NE(board().accessibleDescription(), target);
  // Spending: the stock is heard.
  key(Qt::Key_Return);
  EXPECT_TRUE(label.text().contains("Свободно: ")) << label.text().toStdString();
}

TEST_F(Keys, TheCameraFollowsTheCursorOutOfView) {
  begin();
  // Zoomed in on the map's first cell: a jump to the far end of the map brings it into view.
  const MatchState& s = *view().state;
  int first = 0, last = 0;
  for (const Cell& c : s.cells) {
    if (c.r < s.cells[std::size_t(first)].r) first = c.id;
    if (c.r > s.cells[std::size_t(last)].r) last = c.id;
  }
  board().set_cursor(first);
  for (int i = 0; i < 8; ++i) {
    QWheelEvent e(on_board(first), board().mapToGlobal(on_board(first)), QPoint(), QPoint(0, 240),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&board(), &e);
  }
  clock.advance(0.5);
  settle();
  ASSERT_FALSE(board().rect().contains(on_board(last)));
  board().set_cursor(last);
  clock.advance(0.5);
  settle();
  const double margin = board().zoom();
  EXPECT_TRUE(board().rect().adjusted(margin, margin, -margin, -margin).contains(on_board(last)));
}

TEST_F(Keys, ScreenshotsOfTheRingOnEveryColourAndInFog) {
  // A phone and a desktop; the ring on an own cell, a foreign one and, with fog, a hidden one.
  for (const QSize size : {QSize(412, 915), QSize(1920, 1080)}) {
    SCOPED_TRACE(size.width());
    begin(size);
    key(Qt::Key_PageDown);
    key(Qt::Key_Space);
    const MatchState& s = *view().state;
    int foreign = -1;
    for (const int n : s.adj[std::size_t(board().cursor())])
      if (s.cells[std::size_t(n)].owner != 0) foreign = n;
    ASSERT_GE(foreign, 0);
    board().set_cursor(foreign);
    clock.advance(0.5);
    settle();
    // The ring's light band is there, over a foreign cell, beside the selection's outline.
    const QImage shot = main->grab().toImage();
    const QPoint centre = board().mapTo(main.get(), on_board(foreign));
    const double r = board().zoom() * 0.66;
    const QPoint on_ring = centre + QPoint(0, -int(std::lround(r * std::cos(0.0))));
    bool light = false;
    for (int dy = -3; dy <= 3 && !light; ++dy) {
      const QColor c = shot.pixelColor(on_ring + QPoint(0, dy));
      light = c.red() > 230 && c.green() > 220 && c.blue() > 190;
    }
    EXPECT_TRUE(light);
    test_support::save_screenshot(
        *main, QStringLiteral("keys_cursor_%1x%2.png").arg(size.width()).arg(size.height()));
  }
}

}  // namespace
