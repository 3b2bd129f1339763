// The board's drawing: what each cell looks like, and the cached layer against the
// straightforward drawing, frame after frame with the pulse moving, at one and two device pixels
// per board pixel.
#include "ui/board_layer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <array>
#include <cmath>

#include "app/game_colors.h"
#include "rules/hex.h"
#include "ui/board_maps.h"

namespace {

namespace bp = board_paint;
using board_test::grid;
using board_test::single_cell;

bp::Scene scene_of(const MatchState& st, Phase phase, int selection, int points, QSize size) {
  bp::Scene s;
  s.state = &st;
  s.phase = phase;
  s.selection = selection;
  s.points = points;
  s.camera.size = QSizeF(size);
  s.camera.fit(st.cells);
  return s;
}

QImage blank(QSizeF size, qreal dpr) {
  QImage img((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(dpr);
  img.fill(Qt::magenta);  // whatever the drawing leaves out shows
  return img;
}

QRegion whole(const bp::Scene& s) {
  return QRegion(QRect(QPoint(0, 0), s.camera.size.toSize()));
}

// The layer's drawing of the whole board.
QImage layered(BoardLayer& layer, const bp::Scene& s, qreal dpr, double pulse) {
  layer.sync(s, dpr);
  QImage img = blank(s.camera.size, dpr);
  QPainter p(&img);
  layer.paint(p, whole(s), pulse);
  return img;
}

QImage reference(const bp::Scene& s, qreal dpr, double pulse,
                 const QFont& font = QApplication::font()) {
  QImage img = blank(s.camera.size, dpr);
  QPainter p(&img);
  bp::draw_all(p, s, font, pulse);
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

// Draws `frames` frames as the widget does: the whole board first, then each frame only the
// pulsing part over the previous frame, and compares every frame with the full drawing.
void expect_frames_match(BoardLayer& layer, const bp::Scene& s, qreal dpr, int frames,
                         const QFont& font = QApplication::font()) {
  layer.sync(s, dpr);
  QImage img = blank(s.camera.size, dpr);
  for (int f = 0; f < frames; ++f) {
    const double pulse = bp::pulse(130 * f + 40);
    {
      QPainter p(&img);
      layer.paint(p, f == 0 ? whole(s) : layer.pulse_region(), pulse);
    }
    EXPECT_EQ(distance(img, reference(s, dpr, pulse, font)), std::make_pair(0, 0)) << "frame " << f;
  }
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
    Phase phase;
    int cell;
    const char* fill;
  };
  for (const Case c : {Case{Phase::play, 0, "#75c688"}, Case{Phase::play, 1, "#883c3e"},
                       Case{Phase::over, 0, "#3c7650"}, Case{Phase::spend, 0, "#75c688"}}) {
    SCOPED_TRACE(testing::Message() << qPrintable(phase_name(c.phase)) << " " << c.cell);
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
    Phase phase;
    int selection, points, cell;
    QRgb colour;
    double width;
    bool pulses;
  };
  const QRgb own = GameColors::COLORS[0], foe = GameColors::COLORS[1];
  const QRgb target = QColor::fromRgbF(1.0f, 0.97f, 0.92f).rgb() & 0xffffff;
  for (const Case c : {
           Case{Phase::play, 0, 0, 0, bp::SELECTION, 36 * 0.09, false},
           Case{Phase::play, 0, 0, 3, target, 36 * 0.07, true},  // a strike target
           Case{Phase::play, 0, 0, 1, own, 36 * 0.045, false},   // own, not a target
           Case{Phase::play, 1, 0, 3, foe, 36 * 0.045, false},   // one die: no targets
           Case{Phase::spend, -1, 3, 0, bp::SPEND_GOLD, 36 * 0.07, true},
           Case{Phase::spend, -1, 3, 2, own, 36 * 0.045, false},  // nine dice keep their outline
           Case{Phase::spend, -1, 0, 0, own, 36 * 0.045, false},  // no points: nothing pulses
           Case{Phase::ai, 4, 0, 4, bp::SELECTION, 36 * 0.09,
                false},  // the computer's striking cell
       }) {
    SCOPED_TRACE(testing::Message() << qPrintable(phase_name(c.phase)) << " sel " << c.selection
                                    << " cell " << c.cell);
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
  s.phase = Phase::play;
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
  s.phase = Phase::play;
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
  s.phase = Phase::spend;
  EXPECT_EQ(count(), 0);
}

TEST(BoardLayer, NumbersAreDrawnFromRadiusNineAndNineIsGold) {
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
    bp::Scene s = scene_of(st, Phase::ai, -1, 0, {120, 120});
    s.camera.cam = {0, 0};
    s.camera.zoom = c.zoom;
    BoardLayer layer(QApplication::font());
    EXPECT_EQ(count_near(layered(layer, s, 1, 1), c.colour, 10) > 0, c.drawn);
  }
}

TEST(BoardLayer, UnderFogAFarCellHasTheFogFillThinOutlineAndNoNumber) {
  // Own cells on the left column; the far right column is two steps from all of them.
  MatchState st = grid(
      3, 1, [](int q, int) { return q == 0 ? 0 : 1; }, [](int, int) { return 9; }, /*fog=*/true);
  st.turn = 1;  // even while its owner is on turn
  bp::Scene s;
  s.state = &st;
  s.phase = Phase::ai;
  const auto vis = bp::visibility(s);
  EXPECT_EQ(vis, (std::vector<char>{1, 1, 0}));
  EXPECT_EQ(bp::fill_of(s, 2, false).name(), "#1a2130");
  const auto tg = bp::targets(s);
  EXPECT_EQ(bp::outline_of(s, 2, tg, false, 36).color.name(), "#2a3344");
  // No number: only the two visible nines are gold.
  MatchState lone = grid(
      3, 1, [](int q, int) { return q == 0 ? 0 : 1; }, [](int q, int) { return q == 2 ? 9 : 1; },
      true);
  bp::Scene f = scene_of(lone, Phase::play, -1, 0, {300, 120});
  f.camera.cam = {std::sqrt(3.0), 0};
  f.camera.zoom = 40;
  BoardLayer layer(QApplication::font());
  EXPECT_EQ(count_near(layered(layer, f, 1, 1), bp::NUMBER_GOLD, 10), 0);
  lone.fog = false;
  EXPECT_GT(count_near(layered(layer, f, 1, 1), bp::NUMBER_GOLD, 10), 0);
}

// ---- The layer gives the straightforward drawing's pixels.

TEST(BoardLayer, MatchesTheFullDrawingEveryFrame) {
  MatchState st = grid(
      9, 8, [](int q, int r) { return (q / 3 + r / 3) % 3; },
      [](int q, int r) { return 1 + (q * 7 + r * 3) % 9; }, false, 3);
  struct Case {
    Phase phase;
    int selection, points;
    bool fog;
    double zoom_factor;  // applied after the fit
  };
  for (const qreal dpr : {1.0, 2.0}) {
    for (const Case c : {Case{Phase::play, 10, 0, false, 1}, Case{Phase::spend, -1, 5, false, 1},
                         Case{Phase::play, 10, 0, true, 1}, Case{Phase::spend, -1, 5, false, 0.5},
                         Case{Phase::over, -1, 0, false, 2.5}}) {
      SCOPED_TRACE(testing::Message() << qPrintable(phase_name(c.phase)) << " zoom×"
                                      << c.zoom_factor << " dpr " << dpr);
      st.fog = c.fog;
      bp::Scene s = scene_of(st, c.phase, c.selection, c.points, {420, 380});
      if (c.zoom_factor != 1) s.camera.zoom_at({200, 190}, c.zoom_factor);
      BoardLayer layer(QApplication::font());
      expect_frames_match(layer, s, dpr, 3);
    }
  }
  // The match changes in place between two renders: the layer follows.
  bp::Scene s = scene_of(st, Phase::spend, -1, 5, {420, 380});
  BoardLayer layer(QApplication::font());
  layered(layer, s, 1, 0.5);
  st.cells[10].dice = st.cells[10].dice % 9 + 1;
  st.cells[11].owner = 2;
  EXPECT_EQ(distance(layered(layer, s, 1, 0.5), reference(s, 1, 0.5)), std::make_pair(0, 0));
}

TEST(BoardLayer, WhereOutlinesAndBackingsTouchThePulsingOnesTheLayerStillStandsIn) {
  // Zoomed out so far that the outlines of neighbouring cells, and the numbers' backings, share
  // pixels with the pulsing ones: every frame is still the full drawing's, blended from the
  // layer without drawing a cell again.
  struct Case {
    int cols, rows;
    Phase phase;
    int selection, points;
    double zoom_factor;
  };
  for (const qreal dpr : {1.0, 2.0}) {
    for (const Case c :
         {Case{14, 10, Phase::spend, -1, 4, 1}, Case{24, 18, Phase::spend, -1, 4, 1},
          Case{14, 10, Phase::play, 40, 0, 1}, Case{14, 10, Phase::spend, -1, 4, 1.1},
          Case{14, 10, Phase::spend, -1, 4, 1.25}}) {
      SCOPED_TRACE(testing::Message()
                   << c.cols << "x" << c.rows << " " << qPrintable(phase_name(c.phase)) << " zoom×"
                   << c.zoom_factor << " dpr " << dpr);
      MatchState st = grid(
          c.cols, c.rows, [](int q, int r) { return (q / 2 + r / 3) % 3; },
          [](int q, int r) { return 1 + (q * 5 + r * 7) % 8; }, false, 3);
      bp::Scene s = scene_of(st, c.phase, c.selection, c.points, {300, 260});
      if (c.zoom_factor != 1) s.camera.zoom_at({150, 130}, c.zoom_factor);
      BoardLayer layer(QApplication::font());
      layer.sync(s, dpr);
      ASSERT_FALSE(layer.pulse_region().isEmpty());
      EXPECT_TRUE(layer.layered());
      expect_frames_match(layer, s, dpr, 4);
    }
  }
}

TEST(BoardLayer, WhereADigitWouldMeetAPulsingOutlineThoseCellsAreDrawnAgainEachFrame) {
  // A default font this wide puts the digits themselves over the pulsing outlines, which no
  // blend from the layer reproduces.
  QFont wide = QApplication::font();
  wide.setStretch(250);
  MatchState st = grid(
      14, 10, [](int q, int r) { return (q / 2 + r / 3) % 3; },
      [](int q, int r) { return 1 + (q * 5 + r * 7) % 8; }, false, 3);
  bp::Scene s = scene_of(st, Phase::spend, -1, 4, {300, 260});
  for (const qreal dpr : {1.0, 2.0}) {
    SCOPED_TRACE(dpr);
    BoardLayer layer(wide);
    layer.sync(s, dpr);
    EXPECT_FALSE(layer.layered());
    expect_frames_match(layer, s, dpr, 3, wide);
  }
}

TEST(BoardLayer, OnlyThePulsingOutlinesAreRepaintedEachFrame) {
  MatchState st = grid(
      6, 6, [](int q, int) { return q < 3 ? 0 : 1; }, [](int, int) { return 3; });
  BoardLayer layer(QApplication::font());
  bp::Scene s = scene_of(st, Phase::play, -1, 0, {400, 400});
  layer.sync(s, 1);
  EXPECT_TRUE(layer.pulse_region().isEmpty());  // nothing pulses while nothing is selected
  s.selection = 2;                              // borders one foreign cell
  layer.sync(s, 1);
  const QRegion r = layer.pulse_region();
  EXPECT_FALSE(r.isEmpty());
  EXPECT_LT(r.boundingRect().width() * r.boundingRect().height(), 400 * 400 / 8);
  s.selection = -1;
  s.phase = Phase::spend;  // no points left: nothing pulses
  layer.sync(s, 1);
  EXPECT_TRUE(layer.pulse_region().isEmpty());
}

}  // namespace
