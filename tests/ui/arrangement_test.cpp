// The game screen's three arrangements on the real window: a phone held upright, a phone held
// sideways and a tablet; what each keeps still under the finger, what closes up, and what a
// change between them brings up to date.
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <set>

#include "app/game_colors.h"
#include "support/artifacts.h"
#include "support/find_widget.h"
#include "ui/board_paint.h"
#include "ui/game_screen.h"
#include "ui/main_fixture.h"
#include "ui/theme.h"

using test_support::find;

namespace {

using ui_test::MainFixture;

class Arrangement : public MainFixture {
 protected:
  MatchFlow& flow() { return main->flow(); }
  ui::GameScreen& screen() { return main->game_screen(); }
  Board& board() { return screen().board(); }

  // A new match from the menu; with `code`, that map by its code.
  void begin(QSize size, const QString& map = "S", int bots = 1, const QString& character = "firm",
             const QString& code = {}) {
    start(size);
    main->config.bots = bots;
    main->config.difficulty = character;
    main->config.size = map;
    main->config.size_touched = true;
    if (code.isEmpty()) {
      start_new_match();
    } else {
      QTest::keyClicks(find<QLineEdit>(menu(), "code_field"), code);
      click(find<QPushButton>(menu(), "code_btn"));
      if (main->modal_shown() && main->modal().title() == "Начать новую партию?")
        click_modal("Начать новую");
    }
    clock.frame();  // the new match is fitted at the end of its first frame
    settle();
  }
  // A change of the window's size, and the frame that follows it.
  void resize(QSize size) {
    main->resize(size);
    settle();
    clock.frame();
    settle();
  }

  QPoint cell_point(int id) {
    const Cell& c = flow().view().state->cells[id];
    const Hex::Point w = Hex::center(c.q, c.r);
    return QPointF((w.x - board().cam().x()) * board().zoom() + board().width() / 2.0,
                   (w.y - board().cam().y()) * board().zoom() + board().height() / 2.0)
        .toPoint();
  }
  // A press and release at one pixel of the board, and the frame after it.
  void tap_at(QPoint p) {
    QTest::mouseClick(&board(), Qt::LeftButton, {}, p);
    settle();
    clock.frame();
    settle();
  }
  // An own cell with room for two more dice.
  int roomy_own_cell() {
    for (const Cell& c : flow().view().state->cells)
      if (c.owner == flow().view().state->turn && c.dice <= Sim::MAX_DICE - 2) return c.id;
    return -1;
  }

  // Where a widget lies in the window.
  QRect in_window(const QWidget* w) { return QRect(w->mapTo(main.get(), QPoint()), w->size()); }
  bool inside_window(const QWidget* w) {
    return w->isVisible() && main->rect().contains(in_window(w));
  }
  // Whether any scroll bar of the game screen is shown.
  bool scroll_bar_shown() {
    for (QScrollBar* bar : screen().findChildren<QScrollBar*>())
      if (bar->isVisible()) return true;
    return false;
  }
};

// ---- A phone held sideways.

TEST_F(Arrangement, APhoneHeldSidewaysGetsASideRailAndABoardWithNumbers) {
  const QSize sizes[] = {{915, 412}, {844, 390}, {776, 350}, {740, 360}};
  for (const QSize& size : sizes) {
    for (const int bots : {1, 4}) {
      SCOPED_TRACE(testing::Message()
                   << size.width() << "x" << size.height() << ", " << bots << " opponents");
      begin(size, "S", bots);
      ASSERT_EQ(screen().arrangement(), Layout::Arrangement::landscape);
      for (const Phase half : {Phase::play, Phase::spend}) {
        if (half == Phase::spend) press(Qt::Key_Return);
        ASSERT_EQ(flow().view().phase, half);
        SCOPED_TRACE(phase_name(half).toStdString());
        EXPECT_GE(board().height(), 240);
        EXPECT_GE(board().zoom(), board_paint::MIN_NUMBER_RADIUS);  // the dice numbers are drawn
        EXPECT_DOUBLE_EQ(board().zoom(), board().fit_zoom());
        for (QWidget* w : std::initializer_list<QWidget*>{
                 find<QFrame>(screen(), "stock"), find<QPushButton>(screen(), "end_btn"),
                 find<QLabel>(screen(), "hint_label"), find<QPushButton>(screen(), "menu_btn"),
                 find<QPushButton>(screen(), "fit_btn"), find<QLabel>(screen(), "turn_label"),
                 find<QWidget>(screen(), "pips")}) {
          EXPECT_TRUE(inside_window(w))
              << w->metaObject()->className() << " " << w->objectName().toStdString();
        }
        if (half == Phase::spend) {
          EXPECT_TRUE(inside_window(find<QPushButton>(screen(), "auto_btn")));
        }
        EXPECT_FALSE(scroll_bar_shown());
        // The rail stands beside the board, not over it.
        EXPECT_FALSE(in_window(find<QPushButton>(screen(), "end_btn"))
                         .intersects(in_window(find<QWidget>(screen(), "board_wrap"))));
        EXPECT_FALSE(in_window(find<QFrame>(screen(), "stock"))
                         .intersects(in_window(find<QWidget>(screen(), "board_wrap"))));
        // Every colour's pip is whole.
        for (QLabel* pip : find<QWidget>(screen(), "pips")->findChildren<QLabel*>()) {
          EXPECT_TRUE(inside_window(pip)) << pip->text().toStdString();
          EXPECT_GE(pip->width(), pip->fontMetrics().horizontalAdvance(pip->text()));
        }
        if (half == Phase::spend) {
          // A point placed: the undo button is there too, and the end button has not moved.
          const QPoint end_at = in_window(find<QPushButton>(screen(), "end_btn")).topLeft();
          tap_at(cell_point(roomy_own_cell()));
          EXPECT_TRUE(inside_window(find<QPushButton>(screen(), "undo_btn")));
          EXPECT_EQ(in_window(find<QPushButton>(screen(), "end_btn")).topLeft(), end_at);
          EXPECT_FALSE(scroll_bar_shown());
        }
        test_support::save_screenshot(*main, QString("landscape_%1x%2_%3_%4bots.png")
                                                 .arg(size.width())
                                                 .arg(size.height())
                                                 .arg(phase_name(half))
                                                 .arg(bots));
      }
    }
  }
}

TEST_F(Arrangement, TheSidewaysRailsEndButtonStaysThroughAComputerTurn) {
  begin({844, 390}, "S", 4, "rash");  // strikes whenever it can: its turn lasts
  const QPoint end_at = in_window(find<QPushButton>(screen(), "end_btn")).topLeft();
  press(Qt::Key_Return);
  press(Qt::Key_Return);
  ASSERT_EQ(flow().view().phase, Phase::ai);
  EXPECT_FALSE(find<QFrame>(screen(), "stock")->isVisible());
  EXPECT_EQ(find<QPushButton>(screen(), "end_btn")->text(), "Ускорить");
  EXPECT_EQ(in_window(find<QPushButton>(screen(), "end_btn")).topLeft(), end_at);
  test_support::save_screenshot(*main, "landscape_844x390_ai.png");
}

TEST_F(Arrangement, TurningAPhoneRearrangesAndShowsTheWholeMapAgain) {
  // Upright to sideways and back are changes of arrangement: each re-arranges the screen and
  // fits the map anew, also after the player has zoomed. Within an arrangement a zoom survives.
  begin({412, 915});
  EXPECT_EQ(screen().arrangement(), Layout::Arrangement::phone);
  QWheelEvent zoom_in(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&board(), &zoom_in);
  ASSERT_TRUE(board().pinched());
  resize({915, 412});
  EXPECT_EQ(screen().arrangement(), Layout::Arrangement::landscape);
  EXPECT_FALSE(board().pinched());
  EXPECT_DOUBLE_EQ(board().zoom(), board().fit_zoom());
  QApplication::sendEvent(&board(), &zoom_in);
  const double zoomed = board().zoom();
  resize({844, 390});  // still sideways: the zoom stays
  EXPECT_EQ(screen().arrangement(), Layout::Arrangement::landscape);
  EXPECT_TRUE(board().pinched());
  EXPECT_DOUBLE_EQ(board().zoom(), zoomed);
  resize({412, 915});
  EXPECT_EQ(screen().arrangement(), Layout::Arrangement::phone);
  EXPECT_FALSE(board().pinched());
  EXPECT_DOUBLE_EQ(board().zoom(), board().fit_zoom());
  // The upright phone's own elements are back, the rail's gone.
  EXPECT_TRUE(find<QWidget>(screen(), "pips")->isVisible());
  EXPECT_FALSE(find<QWidget>(screen(), "players_box")->isVisible());
  EXPECT_FALSE(find<QWidget>(screen(), "log_panel")->isVisible());
  resize({1107, 776});
  EXPECT_EQ(screen().arrangement(), Layout::Arrangement::tablet);
  EXPECT_FALSE(find<QWidget>(screen(), "pips")->isVisible());
  resize({915, 412});
  EXPECT_EQ(screen().arrangement(), Layout::Arrangement::landscape);
  EXPECT_FALSE(find<QWidget>(screen(), "players_box")->isVisible());
  EXPECT_FALSE(find<QWidget>(screen(), "log_panel")->isVisible());
  EXPECT_TRUE(find<QWidget>(screen(), "pips")->isVisible());
  // Each turn button is the widget under its own centre, so a real press reaches it.
  press(Qt::Key_Return);
  for (QPushButton* b :
       {find<QPushButton>(screen(), "menu_btn"), find<QPushButton>(screen(), "fit_btn"),
        find<QPushButton>(screen(), "end_btn"), find<QPushButton>(screen(), "auto_btn")})
    EXPECT_EQ(main->childAt(b->mapTo(main.get(), b->rect().center())), b)
        << b->text().toStdString();
}

// ---- The map stays under the finger while spending.

TEST_F(Arrangement, TwoTapsOnOnePixelPlaceTwoPoints) {
  struct Case {
    const char* what;
    std::vector<QSize> windows;  // the first starts the match, the last is where it is played
    int bots;
  };
  const Case cases[] = {
      {"small phone", {{320, 568}}, 1},
      {"small phone, five colours", {{320, 568}}, 4},
      {"phone", {{412, 915}}, 1},
      {"phone after a tablet", {{412, 915}, {1107, 776}, {412, 915}}, 1},
      {"tablet after a phone", {{1107, 776}, {412, 915}, {1107, 776}}, 1},
      {"small phone after a tablet", {{1107, 776}, {320, 568}}, 1},
      {"sideways phone after an upright one", {{412, 915}, {915, 412}}, 1},
      {"upright phone after a sideways one", {{776, 350}, {412, 915}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    begin(c.windows.front(), "S", c.bots);
    for (std::size_t i = 1; i < c.windows.size(); ++i) resize(c.windows[i]);
    press(Qt::Key_Return);
    ASSERT_EQ(flow().view().phase, Phase::spend);
    ASSERT_GE(flow().view().points, 2);
    const int cell = roomy_own_cell();
    ASSERT_GE(cell, 0);
    const int dice = flow().view().state->cells[cell].dice;
    const int points = flow().view().points;
    const QPoint p = cell_point(cell);
    const QRect board_before = find<QWidget>(screen(), "board_wrap")->geometry();
    tap_at(p);  // the undo button appears
    tap_at(p);
    EXPECT_EQ(flow().view().state->cells[cell].dice, dice + 2);
    EXPECT_EQ(flow().view().points, points - 2);
    EXPECT_EQ(find<QWidget>(screen(), "board_wrap")->geometry(), board_before);
    EXPECT_FALSE(scroll_bar_shown());
    const QSize window = c.windows.back();
    test_support::save_screenshot(*main, QString("spend_two_taps_%1x%2_%3bots.png")
                                             .arg(window.width())
                                             .arg(window.height())
                                             .arg(c.bots));
    // The auto button goes as the last point is placed; the board keeps its size then too.
    press(Qt::Key_Backspace);
    press(Qt::Key_Backspace);
    while (flow().view().phase == Phase::spend && flow().view().points > 0) {
      const int own = roomy_own_cell() >= 0 ? roomy_own_cell() : cell;
      tap_at(cell_point(own));
    }
    EXPECT_EQ(find<QWidget>(screen(), "board_wrap")->geometry(), board_before);
  }
}

TEST_F(Arrangement, ARenderKeepsThePlayersPan) {
  // Every tap renders the screen anew, five colours' pips among it; the board's edge must not
  // move meanwhile, or the refit that follows would undo the player's pan.
  for (const QSize size : {QSize(412, 915), QSize(915, 412), QSize(360, 780)}) {
    SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
    begin(size, "S", 4);
    const QPointF fitted = board().cam();
    QTest::mousePress(&board(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(&board(), QPoint(60, 50));
    QTest::mouseRelease(&board(), Qt::LeftButton, {}, QPoint(60, 50));
    settle();
    const QPointF panned = board().cam();
    ASSERT_NE(panned, fitted);
    tap_at(QPoint(2, 2));  // beside the map: a render and a frame
    press(Qt::Key_Return);
    clock.frame();
    settle();
    EXPECT_EQ(board().cam(), panned);
  }
}

// ---- Nothing moves between the phases.

TEST_F(Arrangement, TheBoardStaysStillThroughEveryPhase) {
  // Strikes, spending before and after a point, the computer's turn and the next strikes: the
  // board keeps its place, its size and the player's pan, with the dice numbers drawn, and the
  // upright phone's dock shows the auto and undo buttons side by side with their text whole.
  struct Case {
    const char* what;
    std::vector<QSize> windows;  // the first starts the match, the last is where it is played
    int least_board_height;
    int least_dock_px;  // the dock's smallest text (upright phones only)
  };
  const Case cases[] = {
      {"small phone", {{320, 568}}, 200, 14},
      {"small phone after a larger one", {{412, 915}, {320, 568}}, 200, 14},
      {"narrow phone", {{360, 640}}, 260, 16},
      {"phone", {{412, 915}}, 500, 18},
      {"phone after a small one", {{320, 568}, {412, 915}}, 500, 18},
      {"sideways phone", {{915, 412}}, 240, 0},
      {"sideways phone after an upright one", {{320, 568}, {844, 390}}, 240, 0},
      {"low sideways phone", {{740, 360}}, 240, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A map on which the computer strikes back at once: its turn lasts.
    begin(c.windows.front(), "S", 1, "rash", "wz7nql");
    for (std::size_t i = 1; i < c.windows.size(); ++i) resize(c.windows[i]);
    const QSize window = c.windows.back();
    const bool upright = screen().arrangement() == Layout::Arrangement::phone;
    ASSERT_EQ(upright, window.width() < window.height());
    ASSERT_EQ(flow().view().phase, Phase::play);

    // A pan first: a refit would throw it away.
    const QPointF fitted = board().cam();
    QTest::mousePress(&board(), Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseMove(&board(), QPoint(24, 14));
    QTest::mouseRelease(&board(), Qt::LeftButton, {}, QPoint(24, 14));
    settle();
    const QPointF panned = board().cam();
    ASSERT_NE(panned, fitted);
    const double zoom = board().zoom();
    const QRect wrap_at = in_window(find<QWidget>(screen(), "board_wrap")),
                board_at = in_window(&board());
    EXPECT_GE(board().height(), c.least_board_height);
    EXPECT_GE(zoom, board_paint::MIN_NUMBER_RADIUS);  // the dice numbers are drawn

    auto still = [&](const QString& moment) {
      SCOPED_TRACE(moment.toStdString());
      EXPECT_EQ(in_window(find<QWidget>(screen(), "board_wrap")), wrap_at);
      EXPECT_EQ(in_window(&board()), board_at);
      EXPECT_EQ(board().cam(), panned);
      EXPECT_DOUBLE_EQ(board().zoom(), zoom);
      EXPECT_FALSE(scroll_bar_shown());
      test_support::save_screenshot(
          *main,
          QString("phases_%1x%2_%3.png").arg(window.width()).arg(window.height()).arg(moment));
    };
    still("play");
    press(Qt::Key_Return);
    ASSERT_EQ(flow().view().phase, Phase::spend);
    still("spend");
    tap_at(cell_point(roomy_own_cell()));
    ASSERT_TRUE(find<QPushButton>(screen(), "undo_btn")->isVisible());
    ASSERT_TRUE(find<QPushButton>(screen(), "auto_btn")->isVisible());
    still("spend_undo");

    if (upright) {
      // Side by side below the board, inside the window, each text whole and not too small.
      QPushButton* pair[] = {find<QPushButton>(screen(), "auto_btn"),
                             find<QPushButton>(screen(), "undo_btn")};
      EXPECT_EQ(in_window(pair[0]).top(), in_window(pair[1]).top());
      EXPECT_GT(in_window(pair[0]).top(), wrap_at.bottom());
      EXPECT_LT(in_window(pair[0]).right(), in_window(pair[1]).left());
      for (QPushButton* b : pair) {
        SCOPED_TRACE(b->text().toStdString());
        EXPECT_TRUE(inside_window(b));
        EXPECT_GE(b->height(), 52);
        EXPECT_GE(ui::font_px(b), c.least_dock_px);
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        const QRect text_room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
        EXPECT_GE(text_room.width(), b->fontMetrics().horizontalAdvance(b->text()));
        EXPECT_EQ(main->childAt(b->mapTo(main.get(), b->rect().center())), b);
      }
    }

    press(Qt::Key_Return);
    ASSERT_EQ(flow().view().phase, Phase::ai);
    EXPECT_FALSE(find<QFrame>(screen(), "stock")->isVisible());
    still("ai");
    for (int i = 0; i < 4000 && flow().view().phase == Phase::ai; ++i) clock.frame(0.05);
    settle();
    ASSERT_EQ(flow().view().phase, Phase::play);
    ASSERT_EQ(flow().view().state->round, 2);
    still("play_round2");
  }
}

TEST_F(Arrangement, TheRailsGetTheFactorysTurnButtonsBackFromTheDock) {
  // The dock's narrower text and sides stay in the dock: the sideways rail and the tablet rail
  // that follow a small phone show the auto and undo buttons as any other button, text whole.
  for (const QSize to : {QSize(844, 390), QSize(1107, 776)}) {
    SCOPED_TRACE(testing::Message() << to.width() << "x" << to.height());
    begin({320, 568});
    press(Qt::Key_Return);
    tap_at(cell_point(roomy_own_cell()));  // the undo button too
    ASSERT_TRUE(find<QPushButton>(screen(), "undo_btn")->isVisible());
    ASSERT_LT(ui::font_px(find<QPushButton>(screen(), "auto_btn")), ui::DEFAULT_FONT_PX);
    resize(to);
    ASSERT_NE(screen().arrangement(), Layout::Arrangement::phone);
    for (QPushButton* b :
         {find<QPushButton>(screen(), "auto_btn"), find<QPushButton>(screen(), "undo_btn"),
          find<QPushButton>(screen(), "end_btn")}) {
      SCOPED_TRACE(b->text().toStdString());
      EXPECT_EQ(ui::font_px(b),
                b == find<QPushButton>(screen(), "end_btn") ? 20 : ui::DEFAULT_FONT_PX);
      EXPECT_EQ(b->width(), find<QPushButton>(screen(), "end_btn")->width());
      EXPECT_GE(b->width(), b->sizeHint().width());
    }
  }
}

// ---- The tablet rail closes up.

TEST_F(Arrangement, TheTabletRailHasNoGapAfterAResize) {
  // From a phone to a tablet and back, in both halves of the turn: the rail's shown elements
  // follow one another at its spacing, with nothing hidden keeping room between them, and the
  // cards' holder is no taller than its cards where they all fit.
  struct Case {
    const char* what;
    QSize from, to;
    bool spend;
  };
  const Case cases[] = {
      {"phone to tablet, strikes", {412, 915}, {1107, 776}, false},
      {"phone to tablet, spending", {412, 915}, {1107, 776}, true},
      {"tablet to phone to tablet, strikes", {1107, 776}, {412, 915}, false},
      {"tablet to phone to tablet, spending", {1107, 776}, {412, 915}, true},
  };
  for (const Case& c : cases) {
    for (const int bots : {1, 4}) {
      SCOPED_TRACE(testing::Message() << c.what << ", " << bots << " opponents");
      begin(c.from, "S", bots);
      if (c.spend) press(Qt::Key_Return);
      resize(c.to);
      if (c.to != QSize(1107, 776)) resize({1107, 776});
      ASSERT_EQ(screen().arrangement(), Layout::Arrangement::tablet);
      QWidget* rail = screen().findChild<QWidget*>("rail");
      ASSERT_NE(rail, nullptr);
      const int spacing = rail->layout()->spacing();
      // Each shown element's top and bottom in the rail; the cards' bottom is the last card's
      // while they all fit.
      QScrollArea* cards_scroll = find<QScrollArea>(screen(), "cards_scroll");
      std::vector<std::pair<QWidget*, QRect>> shown;
      for (QWidget* w : std::initializer_list<QWidget*>{
               find<QLabel>(screen(), "turn_label"), find<QFrame>(screen(), "stock"), cards_scroll,
               find<QPushButton>(screen(), "end_btn"), find<QPushButton>(screen(), "auto_btn"),
               find<QPushButton>(screen(), "undo_btn"), find<QWidget>(screen(), "log_panel")}) {
        if (!w->isVisible()) continue;
        QRect r(w->mapTo(rail, QPoint()), w->size());
        if (w == cards_scroll && cards_scroll->verticalScrollBar()->maximum() == 0) {
          const auto cards =
              find<QWidget>(screen(), "players_box")
                  ->findChildren<QWidget*>("player_card", Qt::FindDirectChildrenOnly);
          ASSERT_FALSE(cards.empty());
          QWidget* last = cards.back();
          r.setBottom(last->mapTo(rail, QPoint(0, last->height() - 1)).y());
        }
        shown.emplace_back(w, r);
      }
      ASSERT_EQ(find<QPushButton>(screen(), "auto_btn")->isVisible(), c.spend);
      for (std::size_t i = 1; i < shown.size(); ++i) {
        const int gap = shown[i].second.top() - shown[i - 1].second.bottom() - 1;
        EXPECT_EQ(gap, spacing) << shown[i - 1].first->metaObject()->className() << " → "
                                << shown[i].first->metaObject()->className();
      }
      test_support::save_screenshot(
          *main,
          QString("rail_after_resize_%1_%2bots.png").arg(c.spend ? "spend" : "play").arg(bots));

      // And back to the phone: its column closes up the same way (the dock's row of the auto
      // and undo buttons stands in it shown or not).
      resize({412, 915});
      ASSERT_EQ(screen().arrangement(), Layout::Arrangement::phone);
      std::vector<QWidget*> column = {
          find<QPushButton>(screen(), "menu_btn"), find<QFrame>(screen(), "stock"),
          find<QWidget>(screen(), "pips"),         find<QWidget>(screen(), "board_wrap"),
          find<QPushButton>(screen(), "auto_btn"), find<QPushButton>(screen(), "end_btn")};
      QWidget* phone_column = screen().findChild<QWidget*>("phone_scroll");
      ASSERT_NE(phone_column, nullptr);
      auto in_column = [&](QWidget* w) {
        return QRect(w->mapTo(phone_column, QPoint()), w->size());
      };
      for (std::size_t i = 1; i < column.size(); ++i) {
        const QRect above = in_column(column[i - 1]), below = in_column(column[i]);
        EXPECT_EQ(below.top() - above.bottom() - 1, 8)
            << column[i - 1]->metaObject()->className() << " → "
            << column[i]->metaObject()->className();
      }
      // The undo button beside the auto button, the pair as wide as the end button below.
      const QRect auto_at = in_column(find<QPushButton>(screen(), "auto_btn")),
                  undo_at = in_column(find<QPushButton>(screen(), "undo_btn")),
                  end_at = in_column(find<QPushButton>(screen(), "end_btn"));
      EXPECT_EQ(undo_at.top(), auto_at.top());
      EXPECT_EQ(undo_at.height(), auto_at.height());
      EXPECT_EQ(undo_at.left() - auto_at.right() - 1, 8);
      EXPECT_EQ(auto_at.left(), end_at.left());
      EXPECT_EQ(undo_at.right(), end_at.right());
    }
  }
}

// ---- Texts follow a change of arrangement and the first fit.

TEST_F(Arrangement, TheTurnLabelFollowsAChangeOfClassAtOnce) {
  begin({1107, 776});
  ASSERT_EQ(find<QLabel>(screen(), "turn_label")->text(), "Ваш ход · раунд 1");
  main->resize(320, 568);
  settle();  // no frame, no tap: the layout pass alone
  EXPECT_EQ(find<QLabel>(screen(), "turn_label")->text(), "Ваш ход");
  main->resize(1107, 776);
  settle();
  EXPECT_EQ(find<QLabel>(screen(), "turn_label")->text(), "Ваш ход · раунд 1");
}

TEST_F(Arrangement, TheFirstHintOfAMatchKnowsTheFittedZoom) {
  // An XXL map on a phone is fitted too small to hit a cell: the first hint says so, without a
  // tap, and a tablet window that fits it larger gives the ordinary hint.
  begin({412, 915}, "XXL");
  ASSERT_LT(board().zoom(), 15);
  EXPECT_EQ(find<QLabel>(screen(), "hint_label")->text(),
            "Разведите пальцы, чтобы увеличить клетки.");
  resize({1107, 776});
  EXPECT_EQ(find<QLabel>(screen(), "hint_label")->text(),
            "Выберите свою клетку с двумя и более костями.");
  resize({412, 915});
  EXPECT_EQ(find<QLabel>(screen(), "hint_label")->text(),
            "Разведите пальцы, чтобы увеличить клетки.");
}

// ---- The pips.

TEST_F(Arrangement, FiveColoursPipsWrapOnANarrowPhone) {
  for (const QString& map : {QString("S"), QString("L")}) {  // one-digit and two-digit counts
    SCOPED_TRACE(map.toStdString());
    begin({360, 780}, map, 4);
    const auto pips = find<QWidget>(screen(), "pips")->findChildren<QLabel*>();
    ASSERT_EQ(pips.size(), 5);
    for (QLabel* pip : pips) {
      SCOPED_TRACE(pip->text().toStdString());
      EXPECT_TRUE(inside_window(pip));
      EXPECT_GE(pip->width(), pip->fontMetrics().horizontalAdvance(pip->text()));
      EXPECT_GE(pip->height(), pip->fontMetrics().height());
      for (QLabel* other : pips) {
        if (other != pip) {
          EXPECT_FALSE(in_window(pip).intersects(in_window(other)));
        }
      }
      // Nothing lies over a pip.
      EXPECT_EQ(main->childAt(pip->mapTo(main.get(), pip->rect().center())), pip);
    }
    EXPECT_FALSE(scroll_bar_shown());
    if (map == "L") {
      // Two-digit counts do not fit one line of 336 px: the row has a second line.
      std::set<int> lines;
      for (QLabel* pip : pips) lines.insert(pip->y());
      EXPECT_GE(lines.size(), 2u);
      test_support::save_screenshot(*main, "game_phone_360_five_colours.png");
    }
  }
}

// ---- The player cards.

TEST_F(Arrangement, ACardsTextSitsAtTheThemesMargins) {
  begin({1107, 776}, "S", 2);
  const auto cards = find<QWidget>(screen(), "players_box")
                         ->findChildren<QWidget*>("player_card", Qt::FindDirectChildrenOnly);
  ASSERT_EQ(cards.size(), 3);
  for (QWidget* card : cards) {  // the one on turn has the wider border
    const auto lines = card->findChildren<QLabel*>();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0]->mapTo(card, QPoint()), QPoint(14, 10)) << lines[0]->text().toStdString();
    EXPECT_EQ(lines[1]->x(), 14);
    EXPECT_EQ(card->height() - (lines[1]->y() + lines[1]->height()), 10);
  }
}

}  // namespace
