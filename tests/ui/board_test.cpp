// The board: camera, hit testing, what each cell looks like, the cached drawing against the
// straightforward one, and every gesture through synthesized events on the real widget.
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

#include "app/game_colors.h"
#include "clock/manual_scheduler.h"
#include "rules/hex.h"
#include "rules/sim.h"

namespace bp = board_paint;

struct BoardProbe {
  static QPointF to_world(const Board& b, QPointF p) { return b._screen_to_world(p); }
  static QPointF to_screen(const Board& b, QPointF w) { return b._world_to_screen(w); }
  static double clamp(const Board& b, double k) { return b._clamp_zoom(k); }
  static void zoom_at(Board& b, QPointF p, double f) { b._zoom_at(p, f); }
  static int cell_at(const Board& b, QPointF p) { return b._cell_at(p); }
  static void set_camera(Board& b, QPointF cam, double zoom, double fit_zoom) {
    b.scene_.cam = cam;
    b.scene_.zoom = zoom;
    b.fit_zoom_ = fit_zoom;
  }
};

namespace {

// A grid of cols × rows cells; owner and dice come from the functions.
MatchState grid(int cols, int rows, auto owner, auto dice, bool fog = false, int players = 2) {
  PartsSetup ps;
  for (int r = 0; r < rows; ++r)
    for (int q = 0; q < cols; ++q) ps.cells.push_back({0, q, r, owner(q, r), dice(q, r)});
  ps.player_count = players;
  ps.fog = fog;
  return Sim::from_parts(ps);
}

MatchState single_cell(int dice = 3) {
  PartsSetup ps;
  ps.cells.push_back({0, 0, 0, 0, dice});
  ps.player_count = 2;
  return Sim::from_parts(ps);
}

QImage render(Board& b) {
  QImage img(b.size(), QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  b.paint(p, QRegion(b.rect()));
  return img;
}

QImage reference(const Board& b, std::int64_t t_ms) {
  bp::Scene s;
  s.state = b.state();
  s.phase = b.phase();
  s.selection = b.selection();
  s.points = b.points();
  s.holder = b.holder();
  s.cam = b.cam();
  s.zoom = b.zoom();
  s.size = QSizeF(b.size());
  QImage img(b.size(), QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  bp::draw_all(p, s, QApplication::font(), bp::pulse(t_ms));
  return img;
}

// How far two images are apart: differing pixels and the largest difference of a component.
std::pair<int, int> distance(const QImage& a, const QImage& b) {
  int pixels = 0, most = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (p == q) continue;
      ++pixels;
      most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                       std::abs(qBlue(p) - qBlue(q))});
    }
  return {pixels, most};
}

int count_near(const QImage& img, QRgb c, int tol = 24) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = img.pixel(x, y);
      if (std::abs(qRed(p) - qRed(c)) <= tol && std::abs(qGreen(p) - qGreen(c)) <= tol &&
          std::abs(qBlue(p) - qBlue(c)) <= tol)
        ++n;
    }
  return n;
}

class BoardTest : public ::testing::Test {
 protected:
  clk::ManualScheduler clock;
  Board board{clock};
  void show(int w = 400, int h = 400) {
    board.resize(w, h);
    board.show();
  }
};

// ---- Camera.

struct FitCase {
  int cols, rows, w, h;
};

TEST_F(BoardTest, FitLeavesTheMarginOnEverySideAndCentresTheMap) {
  for (const FitCase c : {FitCase{7, 10, 412, 700}, FitCase{18, 24, 1920, 1080},
                          FitCase{3, 1, 300, 600}, FitCase{1, 1, 50, 50}}) {
    SCOPED_TRACE(testing::Message() << c.cols << "x" << c.rows << " on " << c.w << "x" << c.h);
    MatchState st = grid(
        c.cols, c.rows, [](int, int) { return 0; }, [](int, int) { return 1; });
    board.resize(c.w, c.h);
    board.set_view(&st, "play", -1, 0, 0);
    BoardProbe::zoom_at(board, {10, 10}, 1.5);
    ASSERT_TRUE(board.pinched());
    board.fit();
    EXPECT_FALSE(board.pinched());
    EXPECT_DOUBLE_EQ(board.fit_zoom(), board.zoom());
    const double margin = 1.4 * board.zoom();
    double lo_x = 1e9, lo_y = 1e9, hi_x = -1e9, hi_y = -1e9;
    for (const Cell& cell : st.cells) {
      const Hex::Point w = Hex::center(cell.q, cell.r);
      const QPointF p = BoardProbe::to_screen(board, {w.x, w.y});
      lo_x = std::min(lo_x, p.x());
      lo_y = std::min(lo_y, p.y());
      hi_x = std::max(hi_x, p.x());
      hi_y = std::max(hi_y, p.y());
    }
    EXPECT_GE(lo_x, margin - 1e-9);
    EXPECT_GE(lo_y, margin - 1e-9);
    EXPECT_LE(hi_x, c.w - margin + 1e-9);
    EXPECT_LE(hi_y, c.h - margin + 1e-9);
    EXPECT_NEAR(lo_x, c.w - hi_x, 1e-9);  // centred
    EXPECT_NEAR(lo_y, c.h - hi_y, 1e-9);
    // The tighter axis has exactly the margin.
    EXPECT_NEAR(std::min(lo_x, lo_y), margin, 1e-9);
  }
}

TEST_F(BoardTest, FitIgnoresABoardBelowTwoPixels) {
  MatchState st = single_cell();
  for (QSize s : {QSize(1, 300), QSize(300, 1)}) {
    board.resize(s);
    board.set_view(&st, "play", -1, 0, 0);
    BoardProbe::set_camera(board, {3, 4}, 33, 30);
    BoardProbe::zoom_at(board, {0, 0}, 1.0);  // marks pinched, keeps the zoom
    const QPointF cam = board.cam();
    board.fit();
    EXPECT_EQ(board.cam(), cam);
    EXPECT_DOUBLE_EQ(board.zoom(), 33);
    EXPECT_DOUBLE_EQ(board.fit_zoom(), 30);
    EXPECT_TRUE(board.pinched());
  }
}

TEST_F(BoardTest, FitWithoutAStateDoesNothing) {
  board.resize(300, 300);
  board.fit();
  EXPECT_EQ(board.cam(), QPointF(0, 0));
  EXPECT_DOUBLE_EQ(board.zoom(), 40);
}

TEST_F(BoardTest, ZoomLimitsFollowTheFit) {
  struct Case {
    double fit_zoom, factor, expected;
  };
  MatchState st = single_cell();
  board.resize(400, 400);
  board.set_view(&st, "play", -1, 0, 0);
  for (const Case c : {Case{10, 100, 72}, Case{10, 0.01, 8}, Case{20, 100, 100}, Case{20, 0.01, 16},
                       Case{10, 1.5, 15}}) {
    SCOPED_TRACE(testing::Message() << "fit " << c.fit_zoom << " × " << c.factor);
    BoardProbe::set_camera(board, {0, 0}, c.fit_zoom, c.fit_zoom);
    BoardProbe::zoom_at(board, {100, 300}, c.factor);
    EXPECT_DOUBLE_EQ(board.zoom(), c.expected);
  }
}

TEST_F(BoardTest, ZoomKeepsThePointUnderThePointer) {
  MatchState st = single_cell();
  board.resize(400, 300);
  board.set_view(&st, "play", -1, 0, 0);
  BoardProbe::set_camera(board, {1, 2}, 30, 30);
  const QPointF p(123, 45);
  const QPointF before = BoardProbe::to_world(board, p);
  BoardProbe::zoom_at(board, p, 1.7);
  const QPointF after = BoardProbe::to_world(board, p);
  EXPECT_NEAR(before.x(), after.x(), 1e-9);
  EXPECT_NEAR(before.y(), after.y(), 1e-9);
  EXPECT_TRUE(board.pinched());
}

TEST_F(BoardTest, ZoomWithoutAStateDoesNothing) {
  board.resize(300, 300);
  BoardProbe::zoom_at(board, {10, 10}, 2);
  EXPECT_DOUBLE_EQ(board.zoom(), 40);
  EXPECT_FALSE(board.pinched());
}

TEST_F(BoardTest, CellUnderAPointFollowsTheNearestCentre) {
  // One cell at the origin; the camera maps board units 1:40 around the centre of a 400 board.
  MatchState st = single_cell();
  board.resize(400, 400);
  EXPECT_EQ(BoardProbe::cell_at(board, {200, 200}), -1);  // no state yet
  board.set_view(&st, "play", -1, 0, 0);
  BoardProbe::set_camera(board, {0, 0}, 40, 40);
  struct Case {
    double world_x;
    int expected;
  };
  // √1.02 ≈ 1.00995: a point a hair nearer finds the cell, a hair farther finds none.
  for (const Case c : {Case{0, 0}, Case{1.0099, 0}, Case{1.0100, -1}, Case{-1.0099, 0},
                       Case{-1.0101, -1}, Case{3, -1}}) {
    SCOPED_TRACE(c.world_x);
    EXPECT_EQ(BoardProbe::cell_at(board, {200 + c.world_x * 40, 200}), c.expected);
  }
}

TEST_F(BoardTest, CameraTransformsAreInverse) {
  MatchState st = single_cell();
  board.resize(333, 222);
  board.set_view(&st, "play", -1, 0, 0);
  BoardProbe::set_camera(board, {2.5, -1}, 17, 17);
  const QPointF w = BoardProbe::to_world(board, {10, 20});
  EXPECT_NEAR(w.x(), (10 - 333 / 2.0) / 17 + 2.5, 1e-12);
  EXPECT_NEAR(w.y(), (20 - 222 / 2.0) / 17 - 1, 1e-12);
  const QPointF p = BoardProbe::to_screen(board, w);
  EXPECT_NEAR(p.x(), 10, 1e-9);
  EXPECT_NEAR(p.y(), 20, 1e-9);
}

// ---- What each cell looks like.

TEST(BoardPaint, NumbersSizeAndCutOff) {
  struct Case {
    double zoom;
    int size;
  };
  for (const Case c : {Case{10, 11}, Case{40, 25}, Case{100, 28}, Case{12, 11}, Case{30, 19}}) {
    SCOPED_TRACE(c.zoom);
    EXPECT_EQ(bp::number_size(c.zoom * bp::CELL_SCALE), c.size);
  }
  EXPECT_GE(10 * bp::CELL_SCALE, bp::MIN_NUMBER_RADIUS);
  EXPECT_LT(9.9 * bp::CELL_SCALE, bp::MIN_NUMBER_RADIUS);
}

TEST_F(BoardTest, NumbersAreDrawnFromRadiusNineAndNineIsGold) {
  struct Case {
    double zoom;
    int dice;
    QRgb colour;
    bool drawn;
  };
  for (const Case c : {Case{10, 3, bp::NUMBER_LIGHT, true}, Case{9.9, 3, bp::NUMBER_LIGHT, false},
                       Case{40, 8, bp::NUMBER_LIGHT, true}, Case{40, 9, bp::NUMBER_GOLD, true},
                       Case{40, 8, bp::NUMBER_GOLD, false}}) {
    SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " dice " << c.dice);
    MatchState st = single_cell(c.dice);
    board.resize(120, 120);
    board.set_view(&st, "ai", -1, 0, 0);
    BoardProbe::set_camera(board, {0, 0}, c.zoom, c.zoom);
    const QImage img = render(board);
    EXPECT_EQ(count_near(img, c.colour, 10) > 0, c.drawn);
  }
}

TEST(BoardPaint, FillsMixTowardWarmWhiteOnTurnAndTowardTheBackgroundOtherwise) {
  EXPECT_EQ(bp::mix(QColor(0x5f, 0xbf, 0x7a), QColor::fromRgb(bp::WARM_WHITE), 0.14).name(),
            "#75c688");
  EXPECT_EQ(bp::mix(QColor(0x5f, 0xbf, 0x7a), QColor::fromRgb(bp::BACKGROUND), 0.42).name(),
            "#3c7650");
  MatchState st = grid(
      2, 1, [](int q, int) { return q; }, [](int, int) { return 2; });
  bp::Scene s;
  s.state = &st;
  struct Case {
    const char* phase;
    int cell;
    const char* fill;
  };
  for (const Case c : {Case{"play", 0, "#75c688"}, Case{"play", 1, "#883c3e"},
                       Case{"over", 0, "#3c7650"}, Case{"spend", 0, "#75c688"}}) {
    SCOPED_TRACE(testing::Message() << c.phase << " " << c.cell);
    s.phase = c.phase;
    EXPECT_EQ(bp::fill_of(s, c.cell, true).name(), c.fill);
  }
  EXPECT_EQ(bp::fill_of(s, 1, false).name(), "#1a2130");
}

TEST(BoardPaint, OutlinesTakeTheFirstMatchingRow) {
  // Row 0: own 5, own 1, own 9; row 1: foreign 2 (borders the first two), foreign 4.
  MatchState st = grid(
      3, 2, [](int, int r) { return r; },
      [](int q, int r) {
        return r == 0 ? std::array{5, 1, 9}[q] : 2 + 2 * (q == 2);
      });
  const std::vector<char> all_visible(st.cells.size(), 1);
  bp::Scene s;
  s.state = &st;
  const double r = 36;
  struct Case {
    const char* phase;
    int selection, points, cell;
    QRgb colour;
    double width;
    bool pulses;
  };
  const QRgb own = GameColors::COLORS[0], foe = GameColors::COLORS[1];
  const QRgb target = QColor::fromRgbF(1.0f, 0.97f, 0.92f).rgb() & 0xffffff;
  for (const Case c : {
           Case{"play", 0, 0, 0, bp::SELECTION, 36 * 0.09, false},
           Case{"play", 0, 0, 3, target, 36 * 0.07, true},  // a strike target
           Case{"play", 0, 0, 1, own, 36 * 0.045, false},   // own, not a target
           Case{"play", 1, 0, 3, foe, 36 * 0.045, false},   // one die: no targets
           Case{"spend", -1, 3, 0, bp::SPEND_GOLD, 36 * 0.07, true},
           Case{"spend", -1, 3, 2, own, 36 * 0.045, false},       // nine dice keep their outline
           Case{"spend", -1, 0, 0, own, 36 * 0.045, false},       // no points: nothing pulses
           Case{"ai", 4, 0, 4, bp::SELECTION, 36 * 0.09, false},  // the computer's striking cell
       }) {
    SCOPED_TRACE(testing::Message() << c.phase << " sel " << c.selection << " cell " << c.cell);
    s.phase = c.phase;
    s.selection = c.selection;
    s.points = c.points;
    const auto tg = bp::targets(s);
    const bp::Outline o = bp::outline_of(s, c.cell, tg, true, r);
    EXPECT_EQ(o.color.rgb() & 0xffffff, c.colour);
    EXPECT_DOUBLE_EQ(o.width, c.width);
    EXPECT_EQ(o.pulses, c.pulses);
  }
  // The widths' floors at a small radius.
  s.phase = "play";
  s.selection = 0;
  const auto tg = bp::targets(s);
  EXPECT_DOUBLE_EQ(bp::outline_of(s, 0, tg, true, 9).width, 2.5);
  EXPECT_DOUBLE_EQ(bp::outline_of(s, 3, tg, true, 9).width, 2.0);
  EXPECT_DOUBLE_EQ(bp::outline_of(s, 1, tg, true, 9).width, 1.0);
  EXPECT_DOUBLE_EQ(bp::outline_of(s, 5, tg, false, 9).width, 1.0);
  EXPECT_EQ(bp::outline_of(s, 5, tg, false, 9).color.name(), "#2a3344");
}

TEST(BoardPaint, TargetsOnlyInPlayFromAnOwnCellOfTwoOrMore) {
  MatchState st = grid(
      3, 2, [](int, int r) { return r; }, [](int q, int) { return q + 1; });
  bp::Scene s;
  s.state = &st;
  s.phase = "play";
  auto count = [&] {
    auto t = bp::targets(s);
    return std::count(t.begin(), t.end(), 1);
  };
  s.selection = 2;  // own, 3 dice, two foreign neighbours below
  EXPECT_EQ(count(), 2);
  s.selection = 0;  // own, 1 die
  EXPECT_EQ(count(), 0);
  s.selection = 5;  // foreign
  EXPECT_EQ(count(), 0);
  s.selection = 99;
  EXPECT_EQ(count(), 0);
  s.selection = 2;
  s.phase = "spend";
  EXPECT_EQ(count(), 0);
}

TEST_F(BoardTest, UnderFogAFarCellHasTheFogFillThinOutlineAndNoNumber) {
  // Own cells on the left column; the far right column is two steps from all of them.
  MatchState st = grid(
      3, 1, [](int q, int) { return q == 0 ? 0 : 1; }, [](int, int) { return 9; }, /*fog=*/true);
  st.turn = 1;  // even while its owner is on turn
  bp::Scene s;
  s.state = &st;
  s.phase = "ai";
  const auto vis = bp::visibility(s);
  EXPECT_EQ(vis, (std::vector<char>{1, 1, 0}));
  EXPECT_EQ(bp::fill_of(s, 2, false).name(), "#1a2130");
  const auto tg = bp::targets(s);
  EXPECT_EQ(bp::outline_of(s, 2, tg, false, 36).color.name(), "#2a3344");
  // No number: only the two visible nines are gold.
  MatchState lone = grid(
      3, 1, [](int q, int) { return q == 0 ? 0 : 1; }, [](int q, int) { return q == 2 ? 9 : 1; },
      true);
  board.resize(300, 120);
  board.set_view(&lone, "play", -1, 0, 0);
  BoardProbe::set_camera(board, {std::sqrt(3.0), 0}, 40, 40);
  EXPECT_EQ(count_near(render(board), bp::NUMBER_GOLD, 10), 0);
  lone.fog = false;
  board.set_view(&lone, "play", -1, 0, 0);
  EXPECT_GT(count_near(render(board), bp::NUMBER_GOLD, 10), 0);
}

// ---- The cached drawing gives the straightforward drawing's pixels.

TEST_F(BoardTest, CachedDrawingMatchesTheFullDrawingEveryFrame) {
  MatchState st = grid(
      9, 8, [](int q, int r) { return (q / 3 + r / 3) % 3; },
      [](int q, int r) { return 1 + (q * 7 + r * 3) % 9; }, false, 3);
  show(420, 380);
  struct Case {
    const char* phase;
    int selection, points;
    bool fog;
    double zoom_factor;  // applied after the fit
  };
  for (const Case c :
       {Case{"play", 10, 0, false, 1}, Case{"spend", -1, 5, false, 1}, Case{"play", 10, 0, true, 1},
        Case{"spend", -1, 5, false, 0.5}, Case{"over", -1, 0, false, 2.5}}) {
    SCOPED_TRACE(testing::Message() << c.phase << " zoom×" << c.zoom_factor);
    st.fog = c.fog;
    board.set_view(&st, c.phase, c.selection, c.points, 0);
    board.fit();
    if (c.zoom_factor != 1) BoardProbe::zoom_at(board, {200, 190}, c.zoom_factor);
    for (int f = 0; f < 3; ++f) {
      clock.frame(0.2);
      EXPECT_EQ(render(board), reference(board, clock.now_ms())) << "frame " << f;
    }
  }
  // The match changes in place between two renders: the layer follows.
  st.cells[10].dice = st.cells[10].dice % 9 + 1;
  st.cells[11].owner = 2;
  EXPECT_EQ(render(board), reference(board, clock.now_ms()));
}

TEST_F(BoardTest, AtSmallZoomsThePulsingFramesAreDrawnInFull) {
  // Zoomed out so far that the outlines of neighbouring cells (or a cell's number) touch the
  // pulsing ones: the layer cannot stand in, and every frame is the full drawing.
  struct Case {
    int cols, rows;
    const char* phase;
    int selection, points;
  };
  for (const Case c :
       {Case{14, 10, "spend", -1, 4}, Case{24, 18, "spend", -1, 4}, Case{14, 10, "play", 40, 0}}) {
    SCOPED_TRACE(testing::Message() << c.cols << "x" << c.rows << " " << c.phase);
    MatchState st = grid(
        c.cols, c.rows, [](int q, int r) { return (q / 2 + r / 3) % 3; },
        [](int q, int r) { return 1 + (q * 5 + r * 7) % 8; }, false, 3);
    show(300, 260);
    board.set_view(&st, c.phase, c.selection, c.points, 0);
    board.fit();
    ASSERT_FALSE(board.pulse_region().isEmpty());
    EXPECT_FALSE(board.layered());
    for (int f = 0; f < 3; ++f) {
      clock.frame(0.13);
      EXPECT_EQ(distance(render(board), reference(board, clock.now_ms())), std::make_pair(0, 0))
          << "frame " << f;
    }
  }
}

TEST_F(BoardTest, OnlyThePulsingOutlinesAreRepaintedEachFrame) {
  MatchState st = grid(
      6, 6, [](int q, int) { return q < 3 ? 0 : 1; }, [](int, int) { return 3; });
  show(400, 400);
  board.set_view(&st, "play", -1, 0, 0);
  board.fit();
  EXPECT_TRUE(board.pulse_region().isEmpty());  // nothing pulses while nothing is selected
  board.set_view(&st, "play", 2, 0, 0);         // borders one foreign cell
  const QRegion r = board.pulse_region();
  EXPECT_FALSE(r.isEmpty());
  EXPECT_LT(r.boundingRect().width() * r.boundingRect().height(), 400 * 400 / 8);
  board.set_view(&st, "spend", -1, 0, 0);  // no points left: nothing pulses
  EXPECT_TRUE(board.pulse_region().isEmpty());
}

// ---- Gestures on the real widget.

class GestureTest : public BoardTest {
 protected:
  // Two rows of four: own cells on the left half, foreign on the right; cell 3 holds nine.
  MatchState st = grid(
      4, 2, [](int q, int) { return q < 2 ? 0 : 1; },
      [](int q, int r) { return q == 1 && r == 0 ? 9 : 2; });
  QSignalSpy* pressed = nullptr;
  QSignalSpy* tapped = nullptr;
  QSignalSpy* held = nullptr;
  QPointingDevice* touch = QTest::createTouchDevice();

  void SetUp() override {
    show(400, 300);
    board.set_view(&st, "play", -1, 0, 0);
    board.fit();
    pressed = new QSignalSpy(&board, &Board::pressed);
    tapped = new QSignalSpy(&board, &Board::tapped);
    held = new QSignalSpy(&board, &Board::held);
  }
  void TearDown() override {
    delete pressed;
    delete tapped;
    delete held;
  }
  QPoint at(int cell) const {
    const Hex::Point w = Hex::center(st.cells[cell].q, st.cells[cell].r);
    return BoardProbe::to_screen(board, {w.x, w.y}).toPoint();
  }
  int last_tap() const { return tapped->isEmpty() ? -2 : tapped->last().at(0).toInt(); }
};

TEST_F(GestureTest, ATapReportsTheCellUnderThePress) {
  QTest::mouseClick(&board, Qt::LeftButton, {}, at(5));
  EXPECT_EQ(pressed->count(), 1);
  ASSERT_EQ(tapped->count(), 1);
  EXPECT_EQ(last_tap(), 5);
  QTest::mouseClick(&board, Qt::LeftButton, {}, QPoint(2, 2));  // beside the map
  EXPECT_EQ(last_tap(), -1);
  QTest::mouseClick(&board, Qt::RightButton, {}, at(5));  // other buttons are not ours
  EXPECT_EQ(pressed->count(), 2);
}

TEST_F(GestureTest, ADragOfFourPixelsIsStillATapAndOneMoreIsAPan) {
  struct Case {
    QPoint offset;
    bool tap;
  };
  for (const Case c :
       {Case{{4, 0}, true}, Case{{0, -4}, true}, Case{{4, 1}, false}, Case{{-1, -4}, false}}) {
    SCOPED_TRACE(testing::Message() << c.offset.x() << "," << c.offset.y());
    board.fit();
    const QPointF cam = board.cam();
    const int taps = tapped->count();
    const QPoint p = at(1);
    QTest::mousePress(&board, Qt::LeftButton, {}, p);
    QTest::mouseMove(&board, p + c.offset);
    QTest::mouseMove(&board, p);  // back near the start: a pan stays a pan
    QTest::mouseRelease(&board, Qt::LeftButton, {}, p);
    EXPECT_EQ(tapped->count() - taps, c.tap ? 1 : 0);
    EXPECT_EQ(board.cam() == cam, c.tap);
  }
  EXPECT_FALSE(board.pinched());  // panning alone never counts as zooming
}

TEST_F(GestureTest, AMouseDragPansTheMapUnderThePointer) {
  const QPoint p = at(1);
  const QPointF w = BoardProbe::to_world(board, p);
  QTest::mousePress(&board, Qt::LeftButton, {}, p);
  QTest::mouseMove(&board, p + QPoint(30, -20));
  const QPointF w2 = BoardProbe::to_world(board, p + QPoint(30, -20));
  EXPECT_NEAR(w.x(), w2.x(), 1e-9);
  EXPECT_NEAR(w.y(), w2.y(), 1e-9);
  QTest::mouseRelease(&board, Qt::LeftButton, {}, p + QPoint(30, -20));
}

TEST_F(GestureTest, AHoldFillsOnlyOwnCellsWithRoomWhileSpending) {
  struct Case {
    const char* phase;
    int points, cell;
    bool fires;
  };
  for (const Case c : {Case{"spend", 3, 0, true}, Case{"spend", 3, 1, false},  // nine dice
                       Case{"spend", 3, 2, false},                             // foreign
                       Case{"spend", 0, 0, false}, Case{"play", 3, 0, false}}) {
    SCOPED_TRACE(testing::Message() << c.phase << " points " << c.points << " cell " << c.cell);
    board.set_view(&st, c.phase, -1, c.points, 0);
    const int taps = tapped->count(), holds = held->count();
    QTest::mousePress(&board, Qt::LeftButton, {}, at(c.cell));
    clock.advance(0.49);
    EXPECT_EQ(held->count(), holds);
    clock.advance(0.6);
    EXPECT_EQ(held->count() - holds, c.fires ? 1 : 0);  // once, however long it lasts
    QTest::mouseRelease(&board, Qt::LeftButton, {}, at(c.cell));
    EXPECT_EQ(tapped->count() - taps, c.fires ? 0 : 1);
    if (c.fires) {
      EXPECT_EQ(held->last().at(0).toInt(), c.cell);
    }
  }
}

TEST_F(GestureTest, MovingBeforeTheHoldFiresCancelsIt) {
  board.set_view(&st, "spend", -1, 3, 0);
  const QPoint p = at(0);
  QTest::mousePress(&board, Qt::LeftButton, {}, p);
  clock.advance(0.3);
  QTest::mouseMove(&board, p + QPoint(6, 0));
  clock.advance(0.5);
  QTest::mouseRelease(&board, Qt::LeftButton, {}, p + QPoint(6, 0));
  EXPECT_EQ(held->count(), 0);
  EXPECT_EQ(tapped->count(), 0);
  // Panning after a hold fired still pans.
  QTest::mousePress(&board, Qt::LeftButton, {}, p);
  clock.advance(0.55);
  ASSERT_EQ(held->count(), 1);
  const QPointF cam = board.cam();
  QTest::mouseMove(&board, p + QPoint(20, 0));
  EXPECT_NE(board.cam(), cam);
  QTest::mouseRelease(&board, Qt::LeftButton, {}, p + QPoint(20, 0));
  EXPECT_EQ(tapped->count(), 0);
}

TEST_F(GestureTest, TwoFingersPinchAndTheRemainingFingerPansWithoutATap) {
  const double z0 = board.zoom();
  const QPointF a(150, 150), b(250, 150);
  const QPointF w_mid = BoardProbe::to_world(board, (a + b) / 2);
  QTest::touchEvent(&board, touch).press(0, a.toPoint());
  QTest::touchEvent(&board, touch).stationary(0).press(1, b.toPoint());
  EXPECT_EQ(pressed->count(), 2);  // every contact is a press
  // Spread to 150 px apart and move the midpoint: zoom × 1.5, the midpoint's world point follows.
  QTest::touchEvent(&board, touch).move(0, QPoint(130, 170)).move(1, QPoint(280, 170));
  EXPECT_NEAR(board.zoom(), z0 * 1.5, 1e-9);
  EXPECT_TRUE(board.pinched());
  const QPointF w_now = BoardProbe::to_world(board, QPointF(205, 170));
  EXPECT_NEAR(w_now.x(), w_mid.x(), 1e-9);
  EXPECT_NEAR(w_now.y(), w_mid.y(), 1e-9);
  // Lift the second finger: the first goes on panning from where it is.
  QTest::touchEvent(&board, touch).stationary(0).release(1, QPoint(280, 170));
  const QPointF w_finger = BoardProbe::to_world(board, QPointF(130, 170));
  QTest::touchEvent(&board, touch).move(0, QPoint(140, 171));
  const QPointF w_after = BoardProbe::to_world(board, QPointF(140, 171));
  EXPECT_NEAR(w_after.x(), w_finger.x(), 1e-9);
  EXPECT_NEAR(w_after.y(), w_finger.y(), 1e-9);
  QTest::touchEvent(&board, touch).release(0, QPoint(140, 171));
  EXPECT_EQ(tapped->count(), 0);
}

TEST_F(GestureTest, PinchingPastTheLimitStopsTheZoomButStillPans) {
  const double limit = board.fit_zoom() * 0.8;
  QTest::touchEvent(&board, touch).press(0, QPoint(100, 150)).press(1, QPoint(300, 150));
  QTest::touchEvent(&board, touch).move(0, QPoint(190, 150)).move(1, QPoint(210, 150));
  EXPECT_DOUBLE_EQ(board.zoom(), limit);
  const QPointF cam = board.cam();
  QTest::touchEvent(&board, touch).move(0, QPoint(190, 100)).move(1, QPoint(210, 100));
  EXPECT_DOUBLE_EQ(board.zoom(), limit);
  EXPECT_NE(board.cam(), cam);
  QTest::touchEvent(&board, touch).release(0, QPoint(190, 100)).release(1, QPoint(210, 100));
}

TEST_F(GestureTest, ASingleTouchTapsAndAHoldByTouchFires) {
  QTest::touchEvent(&board, touch).press(3, at(6));
  QTest::touchEvent(&board, touch).move(3, at(6) + QPoint(3, 2));
  QTest::touchEvent(&board, touch).release(3, at(6) + QPoint(3, 2));
  EXPECT_EQ(last_tap(), 6);  // the cell under the press point
  board.set_view(&st, "spend", -1, 2, 0);
  QTest::touchEvent(&board, touch).press(4, at(4));
  clock.advance(0.6);
  QTest::touchEvent(&board, touch).release(4, at(4));
  EXPECT_EQ(held->count(), 1);
  EXPECT_EQ(tapped->count(), 1);
}

TEST_F(GestureTest, WheelAndMagnifyZoomAboutThePointer) {
  const QPointF p(120, 80);
  struct Case {
    int delta;
    double factor;
  };
  for (const Case c : {Case{120, 1.12}, Case{-120, 1 / 1.12}}) {
    board.fit();
    const double z0 = board.zoom();
    const QPointF w = BoardProbe::to_world(board, p);
    QWheelEvent e(p, board.mapToGlobal(p), QPoint(), QPoint(0, c.delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&board, &e);
    EXPECT_NEAR(board.zoom(), z0 * c.factor, 1e-9);
    EXPECT_TRUE(board.pinched());
    const QPointF w2 = BoardProbe::to_world(board, p);
    EXPECT_NEAR(w.x(), w2.x(), 1e-9);
    EXPECT_NEAR(w.y(), w2.y(), 1e-9);
  }
  board.fit();
  const double z0 = board.zoom();
  QNativeGestureEvent g(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, p, p,
                        board.mapToGlobal(p), 0.25, QPointF(), 1);
  QApplication::sendEvent(&board, &g);
  EXPECT_NEAR(board.zoom(), z0 * 1.25, 1e-9);
  EXPECT_TRUE(board.pinched());
  EXPECT_EQ(tapped->count(), 0);
  EXPECT_EQ(pressed->count(), 0);
}

TEST_F(BoardTest, AccessibleNameAndDescription) {
  MatchState st = grid(
      3, 1, [](int q, int) { return q == 2 ? 1 : 0; }, [](int q, int) { return q + 4; });
  board.set_view(&st, "play", 1, 0, 0);
  EXPECT_EQ(board.accessibleName(), "Игровое поле");
  EXPECT_TRUE(board.accessibleDescription().contains("Малахит"));
  EXPECT_TRUE(board.accessibleDescription().contains("5"));
  st.turn = 1;
  board.set_view(&st, "ai", -1, 0, 0);
  EXPECT_TRUE(board.accessibleDescription().contains("Киноварь"));
}

TEST_F(BoardTest, TheFrameLoopRunsOnlyWhileAMatchIsShown) {
  MatchState st = single_cell();
  show();
  EXPECT_EQ(clock.pending_frames(), 0u);  // no state: nothing to animate
  board.set_view(&st, "play", -1, 0, 0);
  EXPECT_EQ(clock.pending_frames(), 1u);
  clock.frame();
  EXPECT_EQ(clock.pending_frames(), 1u);
  board.hide();
  EXPECT_EQ(clock.pending_frames(), 0u);
  board.show();
  EXPECT_EQ(clock.pending_frames(), 1u);
}

}  // namespace
