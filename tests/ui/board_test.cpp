// The board widget: the real mouse, touch, wheel and magnify events reach its gestures and its
// camera, the hold rule of the latest render decides the hold, its paint is the full drawing,
// and what it tells assistive technology. The camera, the gestures and the drawing are tested
// as plain units beside this file.
#include "ui/board.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <memory>

#include "app/game_colors.h"
#include "clock/manual_scheduler.h"
#include "rules/hex.h"
#include "ui/board_maps.h"

namespace bp = board_paint;

namespace {

using board_test::grid;
using board_test::single_cell;

// Gives each test a fresh board on a clock that moves only when the test moves it. The clock is
// declared first because members are built in that order and the board is constructed with it; on
// the way out the board goes first.
class BoardTest : public ::testing::Test {
 protected:
  clk::ManualScheduler clock;
  Board board{clock};
  void show(int w = 400, int h = 400) {
    board.resize(w, h);
    board.show();
  }
};

TEST_F(BoardTest, WithoutAStateFitZoomAndTapsFindNothing) {
  board.resize(300, 300);
  QSignalSpy tapped(&board, &Board::tapped);
  board.fit();
  // An angle delta of 240 is two wheel notches, enough to change the zoom if there were a map.
  // Here the camera must stay at its starting values, and the pinched mark must stay unset.
  QWheelEvent e(QPointF(10, 10), board.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 240),
                Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&board, &e);
  EXPECT_EQ(board.cam(), QPointF(0, 0));
  EXPECT_DOUBLE_EQ(board.zoom(), 40);
  EXPECT_FALSE(board.pinched());
  // A click with no state is still reported as a tap, with -1 standing for no cell.
  QTest::mouseClick(&board, Qt::LeftButton, {}, QPoint(150, 150));
  ASSERT_EQ(tapped.count(), 1);
  EXPECT_EQ(tapped.last().at(0).toInt(), -1);
}

TEST_F(BoardTest, FitFollowsTheBoardsSizeEvenBeforeItIsShown) {
  MatchState st = grid(
      7, 10, [](int, int) { return 0; }, [](int, int) { return 1; });
  board.resize(412, 700);
  board.set_view(&st, Phase::play, -1, 0, 0);
  // The fit needs both the size and the cells, so it comes after the resize and the new view. The
  // expected camera gets the same two inputs directly, without a widget.
  board.fit();
  BoardCamera expected;
  expected.size = QSizeF(412, 700);
  expected.fit(st.cells);
  EXPECT_EQ(board.camera(), expected);
}

TEST_F(BoardTest, ItsPaintIsTheFullDrawing) {
  MatchState st = grid(
      9, 8, [](int q, int r) { return (q / 3 + r / 3) % 3; },
      [](int q, int r) { return 1 + (q * 7 + r * 3) % 9; }, false, 3);
  show(420, 380);
  board.set_view(&st, Phase::spend, -1, 5, 0);
  board.fit();
  const qreal dpr = board.devicePixelRatioF();
  for (int f = 0; f < 3; ++f) {
    // The reference below takes its pulse from this same clock, so both drawings must be made
    // before the clock moves again.
    clock.frame(0.2);
    QImage img(board.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    // The copy takes over the size, format and device pixel ratio. Painting detaches the shared
    // pixels, so each image ends up with its own drawing.
    QImage ref = img;
    {
      // The block ends the painter before the image is compared.
      QPainter p(&img);
      board.paint(p, QRegion(board.rect()));
    }
    bp::Scene s;
    s.state = &st;
    s.phase = Phase::spend;
    s.points = 5;
    s.camera = board.camera();
    {
      QPainter p(&ref);
      bp::draw_all(p, s, QApplication::font(), bp::pulse(clock.now_ms()));
    }
    EXPECT_EQ(img, ref) << "frame " << f;
  }
  // Equal pixels alone could also come from drawing cells again each frame; this checks that the
  // cached layer was enough.
  EXPECT_TRUE(board.layered());
}

// A followed strike's two cells get a mark of their own on top of the full drawing; the rest of
// the board keeps every pixel, and without marks the paint is the full drawing again.
TEST_F(BoardTest, StrikeMarksChangeOnlyTheirCells) {
  MatchState st = grid(
      9, 8, [](int q, int r) { return (q / 3 + r / 3) % 3; },
      [](int q, int r) { return 1 + (q * 7 + r * 3) % 9; }, false, 3);
  show(420, 380);
  board.set_view(&st, Phase::play, 4, 0, 0);
  board.fit();
  const qreal dpr = board.devicePixelRatioF();
  // Paints the whole board at the clock's present time. The clock stands still throughout this
  // test, so the pulse is the same in each image and only the marks can make a difference.
  const auto frame = [&] {
    QImage img(board.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    QPainter p(&img);
    board.paint(p, QRegion(board.rect()));
    return img;
  };
  const QImage plain = frame();
  // Cell 13 struck cell 14 (neighbours in a row); the striker is colour 2.
  board.set_strike_marks(13, 14, 2);
  const QImage marked = frame();
  QRegion around;
  for (int id : {13, 14}) {
    const Hex::Point c = Hex::center(st.cells[id].q, st.cells[id].r);
    const QPointF at = board.camera().world_to_screen({c.x, c.y});
    // World units times zoom give board pixels, so the allowed square grows with the zoom: at zoom
    // 40 it reaches 40 × 1.15 + 4 = 50 px to each side of the centre.
    const double reach = board.zoom() * 1.15 + 4;
    around += QRect(QPoint(int(at.x() - reach), int(at.y() - reach)),
                    QPoint(int(at.x() + reach), int(at.y() + reach)));
  }
  int changed = 0, striker_coloured = 0;
  const QRgb striker = GameColors::color(2).rgb();
  for (int y = 0; y < marked.height(); ++y) {
    for (int x = 0; x < marked.width(); ++x) {
      if (marked.pixel(x, y) == plain.pixel(x, y)) continue;
      ++changed;
      // Only exact matches count, so pixels blended at a mark's edges are left out.
      striker_coloured += marked.pixel(x, y) == striker;
      // The loops run over device pixels while the region is in board pixels: at a ratio of 2,
      // device column 101 belongs to board column 50.
      EXPECT_TRUE(around.contains(QPoint(int(x / dpr), int(y / dpr)))) << x << "," << y;
      // An EXPECT does not stop the test, so this leaves at the first stray pixel instead of
      // reporting thousands.
      if (!around.contains(QPoint(int(x / dpr), int(y / dpr)))) return;
    }
  }
  EXPECT_GT(changed, 0);
  EXPECT_GT(striker_coloured, 50) << "the mark is drawn in the striking colour";

  board.set_strike_marks(-1, -1, -1);
  EXPECT_EQ(frame(), plain);
  // Ids beside the map draw nothing.
  board.set_strike_marks(-3, int(st.cells.size()), 1);
  EXPECT_EQ(frame(), plain);
}

// ---- The real input events.

class GestureTest : public BoardTest {
 protected:
  // Two rows of four: own cells on the left half, foreign on the right; cell 1 holds nine.
  MatchState st = grid(
      4, 2, [](int q, int) { return q < 2 ? 0 : 1; },
      [](int q, int r) { return q == 1 && r == 0 ? 9 : 2; });
  std::unique_ptr<QSignalSpy> pressed, tapped, held;
  // One device serves the whole test, so that a press and its later moves and release belong to
  // the same touch sequence.
  QPointingDevice* touch = QTest::createTouchDevice();

  // The order matters: the fit needs the size and the cells, and the spies come last so that their
  // counts start at zero after the setup.
  void SetUp() override {
    show(400, 300);
    board.set_view(&st, Phase::play, -1, 0, 0);
    board.fit();
    pressed = std::make_unique<QSignalSpy>(&board, &Board::pressed);
    tapped = std::make_unique<QSignalSpy>(&board, &Board::tapped);
    held = std::make_unique<QSignalSpy>(&board, &Board::held);
  }
  // Goes by the camera as it is now, rounded to whole pixels; after a pan or zoom it has to be
  // asked again.
  QPoint at(int cell) const {
    const Hex::Point w = Hex::center(st.cells[cell].q, st.cells[cell].r);
    return board.camera().world_to_screen({w.x, w.y}).toPoint();
  }
  QPointF world(QPointF p) const { return board.camera().screen_to_world(p); }
  // Returns -2 when there was no tap at all, to keep that apart from -1, a tap beside the map.
  int last_tap() const { return tapped->isEmpty() ? -2 : tapped->last().at(0).toInt(); }
};

TEST_F(GestureTest, AClickTapsTheCellUnderThePressAndOtherButtonsAreNotOurs) {
  QTest::mouseClick(&board, Qt::LeftButton, {}, at(5));
  EXPECT_EQ(pressed->count(), 1);
  ASSERT_EQ(tapped->count(), 1);
  EXPECT_EQ(last_tap(), 5);
  QTest::mouseClick(&board, Qt::LeftButton, {}, QPoint(2, 2));  // beside the map
  EXPECT_EQ(last_tap(), -1);
  // Both counts stay at the 2 left by the two left clicks.
  QTest::mouseClick(&board, Qt::RightButton, {}, at(5));
  EXPECT_EQ(pressed->count(), 2);
  EXPECT_EQ(tapped->count(), 2);
}

TEST_F(GestureTest, AMouseDragPansTheMapUnderThePointer) {
  const QPoint p = at(1);
  const QPointF w = world(p);
  QTest::mousePress(&board, Qt::LeftButton, {}, p);
  QTest::mouseMove(&board, p + QPoint(30, -20));
  // Read after the move, so it uses the panned camera: the world point taken at the press must now
  // lie under the new pointer position.
  const QPointF w2 = world(p + QPoint(30, -20));
  EXPECT_NEAR(w.x(), w2.x(), 1e-9);
  EXPECT_NEAR(w.y(), w2.y(), 1e-9);
  QTest::mouseRelease(&board, Qt::LeftButton, {}, p + QPoint(30, -20));
  EXPECT_EQ(tapped->count(), 0);
  EXPECT_FALSE(board.pinched());
}

TEST_F(GestureTest, TheHoldRuleOfTheLatestRenderDecidesTheHold) {
  struct Case {
    bool rule;  // the render says a press on cell 0 may arm a hold
    bool fires;
  };
  for (const Case c : {Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(c.rule);
    // The rule refers to this round's case, so it may be asked only while the round lasts; the
    // next set_view replaces it.
    board.set_view(&st, Phase::spend, -1, 3, 0, [&c](int id) { return c.rule && id == 0; });
    EXPECT_EQ(board.may_hold(0), c.rule);
    EXPECT_FALSE(board.may_hold(4));
    // The spies keep counting across the rounds, so each round compares with the counts at its
    // start.
    const int taps = tapped->count(), holds = held->count();
    QTest::mousePress(&board, Qt::LeftButton, {}, at(0));
    clock.advance(0.49);
    EXPECT_EQ(held->count(), holds);
    // The press has now lasted 0.49 + 0.6 = 1.09 s, well past the hold time, which had not been
    // reached at 0.49.
    clock.advance(0.6);
    EXPECT_EQ(held->count() - holds, c.fires ? 1 : 0);
    QTest::mouseRelease(&board, Qt::LeftButton, {}, at(0));
    // A press ends as either a hold or a tap: once the hold has fired, the release must not tap as
    // well.
    EXPECT_EQ(tapped->count() - taps, c.fires ? 0 : 1);
    if (c.fires) {
      EXPECT_EQ(held->last().at(0).toInt(), 0);
    }
  }
  board.set_view(&st, Phase::spend, -1, 3, 0);  // a render without a rule arms nothing
  EXPECT_FALSE(board.may_hold(0));
}

TEST_F(GestureTest, ASingleTouchTapsAndAHoldByTouchFires) {
  QTest::touchEvent(&board, touch).press(3, at(6));
  // The drift of (3, 2) is about 3.6 px in a straight line, within the 4 px that still make a tap,
  // though the two axes add up to 5.
  QTest::touchEvent(&board, touch).move(3, at(6) + QPoint(3, 2));
  QTest::touchEvent(&board, touch).release(3, at(6) + QPoint(3, 2));
  EXPECT_EQ(last_tap(), 6);  // the cell under the press point
  board.set_view(&st, Phase::spend, -1, 2, 0, [](int id) { return id == 4; });
  QTest::touchEvent(&board, touch).press(4, at(4));
  clock.advance(0.6);
  QTest::touchEvent(&board, touch).release(4, at(4));
  EXPECT_EQ(held->count(), 1);
  // This is still the tap of the first touch; the held one added none.
  EXPECT_EQ(tapped->count(), 1);
}

TEST_F(GestureTest, TwoFingersPinchAndNeitherTaps) {
  const double z0 = board.zoom();
  QTest::touchEvent(&board, touch).press(0, QPoint(150, 150));
  // A touch event lists every finger that is down, so the first one is passed along as stationary.
  QTest::touchEvent(&board, touch).stationary(0).press(1, QPoint(250, 150));
  EXPECT_EQ(pressed->count(), 2);  // every contact is a press
  // The fingers go from 100 px to 280 - 130 = 150 px apart, hence the factor 1.5 below.
  QTest::touchEvent(&board, touch).move(0, QPoint(130, 170)).move(1, QPoint(280, 170));
  EXPECT_NEAR(board.zoom(), z0 * 1.5, 1e-9);
  EXPECT_TRUE(board.pinched());
  QTest::touchEvent(&board, touch).stationary(0).release(1, QPoint(280, 170));
  QTest::touchEvent(&board, touch).release(0, QPoint(130, 170));
  EXPECT_EQ(tapped->count(), 0);
}

TEST_F(GestureTest, WheelAndMagnifyZoomAboutThePointer) {
  const QPointF p(120, 80);
  struct Case {
    int delta;
    double factor;
  };
  for (const Case c : {Case{120, 1.12}, Case{-120, 1 / 1.12}}) {
    // Starts each case from the same fitted zoom, so the factors do not build on each other.
    board.fit();
    const double z0 = board.zoom();
    const QPointF w = world(p);
    QWheelEvent e(p, board.mapToGlobal(p), QPoint(), QPoint(0, c.delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&board, &e);
    EXPECT_NEAR(board.zoom(), z0 * c.factor, 1e-9);
    EXPECT_TRUE(board.pinched());
    const QPointF w2 = world(p);
    EXPECT_NEAR(w.x(), w2.x(), 1e-9);
    EXPECT_NEAR(w.y(), w2.y(), 1e-9);
  }
  board.fit();
  const double z0 = board.zoom();
  // The gesture carries the zoom as a relative change: 0.25 means a factor of 1 + 0.25.
  QNativeGestureEvent g(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, p, p,
                        board.mapToGlobal(p), 0.25, QPointF(), 1);
  QApplication::sendEvent(&board, &g);
  EXPECT_NEAR(board.zoom(), z0 * 1.25, 1e-9);
  EXPECT_TRUE(board.pinched());
  EXPECT_EQ(tapped->count(), 0);
  // Neither wheel nor magnify may pass for a contact.
  EXPECT_EQ(pressed->count(), 0);
}

// ---- What the board tells, and when it animates.

TEST_F(BoardTest, AccessibleNameAndDescription) {
  // The dice are 4, 5 and 6 from left to right, so the selected cell 1 accounts for the 5 looked
  // for in the description.
  MatchState st = grid(
      3, 1, [](int q, int) { return q == 2 ? 1 : 0; }, [](int q, int) { return q + 4; });
  board.set_view(&st, Phase::play, 1, 0, 0);
  EXPECT_EQ(board.accessibleName(), "Игровое поле");
  EXPECT_TRUE(board.accessibleDescription().contains("Малахит"));
  EXPECT_TRUE(board.accessibleDescription().contains("5"));
  st.turn = 1;
  // The turn was changed in place behind the same pointer, so the view is set again before the
  // description is read.
  board.set_view(&st, Phase::ai, -1, 0, 0);
  EXPECT_TRUE(board.accessibleDescription().contains("Киноварь"));
}

TEST_F(BoardTest, TheFrameLoopRunsOnlyWhileAMatchIsShown) {
  MatchState st = single_cell();
  show();
  EXPECT_EQ(clock.pending_frames(), 0u);  // no state: nothing to animate
  board.set_view(&st, Phase::play, -1, 0, 0);
  EXPECT_EQ(clock.pending_frames(), 1u);
  // Running the frame uses up the pending request, so a count of one afterwards means the board
  // asked for exactly one more.
  clock.frame();
  EXPECT_EQ(clock.pending_frames(), 1u);
  board.hide();
  EXPECT_EQ(clock.pending_frames(), 0u);
  // Showing the board again must restart the loop by itself, without another set_view.
  board.show();
  EXPECT_EQ(clock.pending_frames(), 1u);
}

}  // namespace
