// The gesture tracker with plain values: contacts in, presses, taps, holds, pans and pinches out,
// on a manual clock. The board it serves is a row of 50 px wide cells along the top of a
// 400 × 300 camera.
#include "ui/board_gestures.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "clock/manual_scheduler.h"

namespace {

constexpr int M = BoardGestures::MOUSE;

class Gestures : public ::testing::Test {
 protected:
  clk::ManualScheduler clock;
  BoardCamera camera = [] {
    BoardCamera c;
    c.size = QSizeF(400, 300);
    return c;
  }();
  std::set<int> holdable;  // the cells a press may arm a hold on
  int presses = 0, moves = 0;
  std::vector<int> taps, holds;
  BoardGestures g{clock,
                  camera,
                  {[](QPointF p) {
                     return p.y() >= 0 && p.y() < 100 && p.x() >= 0 && p.x() < 400
                                ? static_cast<int>(p.x()) / 50
                                : -1;
                   },
                   [this](int id) { return holdable.count(id) > 0; }},
                  {[this] { ++presses; }, [this](int id) { taps.push_back(id); },
                   [this](int id) { holds.push_back(id); }, [this] { ++moves; }}};

  static QPointF centre(int cell) { return {25.0 + 50 * cell, 50}; }
  // The world point under a screen point, by the camera as it is now.
  QPointF world(QPointF p) const { return camera.screen_to_world(p); }
};

TEST_F(Gestures, ATapReportsTheCellUnderThePressPoint) {
  struct Case {
    QPointF press, release;
    int tapped;
  };
  for (const Case c :
       {Case{centre(5), centre(5), 5}, Case{{25, 200}, {25, 200}, -1},  // beside the map
        Case{{48, 50}, {52, 50}, 0}}) {  // released over the next cell
    SCOPED_TRACE(testing::Message() << c.press.x() << "," << c.press.y());
    taps.clear();
    for (const int index : {M, 7}) {
      g.pointer_down(index, c.press);
      g.pointer_move(index, c.release);
      g.pointer_up(index, c.release);
    }
    EXPECT_EQ(taps, std::vector<int>({c.tapped, c.tapped}));
  }
  EXPECT_EQ(presses, 6);
  EXPECT_EQ(moves, 0);
}

TEST_F(Gestures, ADragOfFourPixelsIsStillATapAndOneMoreIsAPan) {
  struct Case {
    QPointF offset;
    bool tap;
  };
  for (const Case c :
       {Case{{4, 0}, true}, Case{{0, -4}, true}, Case{{4, 1}, false}, Case{{-1, -4}, false}}) {
    SCOPED_TRACE(testing::Message() << c.offset.x() << "," << c.offset.y());
    camera.cam = {0, 0};
    taps.clear();
    const QPointF p = centre(1);
    g.pointer_down(M, p);
    g.pointer_move(M, p + c.offset);
    g.pointer_move(M, p);  // back near the start: a pan stays a pan
    g.pointer_up(M, p);
    EXPECT_EQ(taps.size(), c.tap ? 1u : 0u);
    EXPECT_EQ(camera.cam == QPointF(0, 0), c.tap);
  }
  EXPECT_FALSE(camera.pinched);  // panning alone never counts as zooming
}

TEST_F(Gestures, ADragPansTheMapUnderThePointer) {
  for (const int index : {M, 2}) {
    SCOPED_TRACE(index);
    const QPointF p = centre(1), q = p + QPointF(30, -20);
    const QPointF w = world(p);
    g.pointer_down(index, p);
    g.pointer_move(index, p + QPointF(10, 5));
    g.pointer_move(index, q);
    EXPECT_NEAR(world(q).x(), w.x(), 1e-9);
    EXPECT_NEAR(world(q).y(), w.y(), 1e-9);
    g.pointer_up(index, q);
  }
  EXPECT_EQ(moves, 4);
  EXPECT_TRUE(taps.empty());
}

TEST_F(Gestures, AHoldFiresOnceOnACellThatMayHoldAndElseThePressIsATap) {
  holdable = {0, 3};
  struct Case {
    int index, cell;
    double wait;
    bool fires;
  };
  for (const Case c : {Case{M, 0, 0.6, true}, Case{4, 3, 5.0, true}, Case{M, 1, 0.6, false},
                       Case{4, 2, 5.0, false}, Case{M, 1, 0.3, false}}) {
    SCOPED_TRACE(testing::Message() << "contact " << c.index << " cell " << c.cell);
    taps.clear();
    holds.clear();
    g.pointer_down(c.index, centre(c.cell));
    EXPECT_EQ(g.holding(), holdable.count(c.cell) > 0);
    clock.advance(0.49);
    EXPECT_TRUE(holds.empty());
    clock.advance(c.wait);
    EXPECT_EQ(holds, c.fires ? std::vector<int>{c.cell} : std::vector<int>{});  // once
    EXPECT_FALSE(g.holding());
    g.pointer_up(c.index, centre(c.cell));
    EXPECT_EQ(taps, c.fires ? std::vector<int>{} : std::vector<int>{c.cell});
  }
  EXPECT_EQ(clock.pending_frames(), 0u);  // nothing armed, nothing watched
}

TEST_F(Gestures, MovingOrASecondFingerBeforeTheHoldFiresCancelsIt) {
  holdable = {0};
  const QPointF p = centre(0);
  g.pointer_down(M, p);
  clock.advance(0.3);
  g.pointer_move(M, p + QPointF(6, 0));
  clock.advance(0.5);
  g.pointer_up(M, p + QPointF(6, 0));
  EXPECT_TRUE(holds.empty());
  EXPECT_TRUE(taps.empty());

  g.pointer_down(1, p);
  g.pointer_down(2, centre(4));
  clock.advance(0.6);
  g.pointer_up(2, centre(4));
  g.pointer_up(1, p);
  EXPECT_TRUE(holds.empty());
  EXPECT_TRUE(taps.empty());

  // Panning after a hold fired still pans, and the release is no tap.
  g.pointer_down(M, p);
  clock.advance(0.55);
  ASSERT_EQ(holds, std::vector<int>{0});
  const QPointF cam = camera.cam;
  g.pointer_move(M, p + QPointF(20, 0));
  EXPECT_NE(camera.cam, cam);
  g.pointer_up(M, p + QPointF(20, 0));
  EXPECT_TRUE(taps.empty());
}

TEST_F(Gestures, TwoFingersPinchAndTheRemainingFingerPansWithoutATap) {
  const double z0 = camera.zoom;
  const QPointF a(150, 150), b(250, 150);
  const QPointF w_mid = world((a + b) / 2);
  g.pointer_down(0, a);
  g.pointer_down(1, b);
  EXPECT_EQ(presses, 2);  // every contact is a press
  // Spread to 150 px apart and move the midpoint: zoom × 1.5, the midpoint's world point follows.
  g.pointer_move(0, {130, 170});
  g.pointer_move(1, {280, 170});
  EXPECT_NEAR(camera.zoom, z0 * 1.5, 1e-9);
  EXPECT_TRUE(camera.pinched);
  const QPointF w_now = world({205, 170});
  EXPECT_NEAR(w_now.x(), w_mid.x(), 1e-9);
  EXPECT_NEAR(w_now.y(), w_mid.y(), 1e-9);
  // Lift the second finger: the first goes on panning from where it is.
  g.pointer_up(1, {280, 170});
  const QPointF w_finger = world({130, 170});
  g.pointer_move(0, {140, 171});
  const QPointF w_after = world({140, 171});
  EXPECT_NEAR(w_after.x(), w_finger.x(), 1e-9);
  EXPECT_NEAR(w_after.y(), w_finger.y(), 1e-9);
  g.pointer_up(0, {140, 171});
  EXPECT_TRUE(taps.empty());
}

TEST_F(Gestures, PinchingPastTheLimitStopsTheZoomButStillPans) {
  camera.fit_zoom = 40;
  const double limit = camera.fit_zoom * 0.8;
  g.pointer_down(0, {100, 150});
  g.pointer_down(1, {300, 150});
  g.pointer_move(0, {190, 150});
  g.pointer_move(1, {210, 150});
  EXPECT_DOUBLE_EQ(camera.zoom, limit);
  const QPointF cam = camera.cam;
  g.pointer_move(0, {190, 100});
  g.pointer_move(1, {210, 100});
  EXPECT_DOUBLE_EQ(camera.zoom, limit);
  EXPECT_NE(camera.cam, cam);
  g.pointer_up(0, {190, 100});
  g.pointer_up(1, {210, 100});
  EXPECT_TRUE(taps.empty());
}

TEST_F(Gestures, MovesOfContactsNotDownAndMouseMovesDuringATouchChangeNothing) {
  g.pointer_move(3, centre(2));  // never went down
  g.pointer_move(M, centre(2));  // no mouse gesture
  g.pointer_down(0, centre(2));
  EXPECT_FALSE(g.mouse_drives());
  g.pointer_move(M, centre(2) + QPointF(40, 0));
  g.pointer_move(5, centre(2) + QPointF(40, 0));
  EXPECT_EQ(moves, 0);
  g.pointer_up(0, centre(2));
  EXPECT_EQ(taps, std::vector<int>{2});
  g.pointer_down(M, centre(2));
  EXPECT_TRUE(g.mouse_drives());
  g.pointer_up(M, centre(2));
  EXPECT_FALSE(g.mouse_drives());
}

TEST_F(Gestures, ACancelledTouchEndsTheGestureWithoutATapOrAHold) {
  holdable = {1};
  g.pointer_down(0, centre(1));
  g.cancel();
  clock.advance(0.6);
  g.pointer_up(0, centre(1));
  EXPECT_TRUE(holds.empty());
  EXPECT_TRUE(taps.empty());
}

}  // namespace
