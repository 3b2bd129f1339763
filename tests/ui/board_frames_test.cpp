// The board's frames after a change and during a gesture: the layer redraws only the cells whose
// look changed, and its image stays the straightforward drawing's pixel for pixel; a pan copies the
// image shifted and draws only the strip that came into view; a zoom draws the image scaled until
// the camera rests, and then the board is the full drawing again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>

#include "clock/manual_scheduler.h"
#include "support/artifacts.h"
#include "ui/board.h"
#include "ui/board_layer.h"
#include "ui/board_maps.h"

namespace {

namespace bp = board_paint;
using board_test::grid;

QImage blank(QSize size, qreal dpr) {
  QImage img(size * dpr, QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(dpr);
  img.fill(Qt::magenta);  // whatever a frame leaves out shows
  return img;
}

QImage reference(const bp::Scene& s, qreal dpr, double pulse) {
  QImage img = blank(s.camera.size.toSize(), dpr);
  QPainter p(&img);
  bp::draw_all(p, s, QApplication::font(), pulse);
  return img;
}

// Where two images differ, for the message of a failed comparison.
QRect differing_box(const QImage& a, const QImage& b) {
  QRect box;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) box |= QRect(x, y, 1, 1);
  return box;
}

int differing(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

int max_channel_diff(const QImage& a, const QImage& b) {
  int most = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                       std::abs(qBlue(p) - qBlue(q))});
    }
  return most;
}

// The pixels of `a` that no pixel of `b` within `reach` matches closely: a picture scaled by its
// nearest pixels differs from the one drawn at that scale only along the edges of its shapes.
long unmatched(const QImage& a, const QImage& b, qreal reach) {
  const int r = qCeil(reach);
  auto close = [](QRgb p, QRgb q) {
    return std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
               std::abs(qBlue(p) - qBlue(q)) <=
           96;
  };
  long n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      bool found = false;
      for (int v = std::max(0, y - r); !found && v <= std::min(b.height() - 1, y + r); ++v)
        for (int u = std::max(0, x - r); !found && u <= std::min(b.width() - 1, x + r); ++u)
          found = close(a.pixel(x, y), b.pixel(u, v));
      n += !found;
    }
  return n;
}

// Three colours in blocks of three by three, dice 1..8 in a pattern: a map big enough that a
// change or a strip is a small part of it.
MatchState blocks(int w, int h) {
  return grid(
      w, h, [](int q, int r) { return (q / 3 + r / 3) % 3; },
      [](int q, int r) { return 1 + (q * 7 + r * 5) % 8; }, false, 3);
}

// The match being played on a board of `size`, fitted.
bp::Scene playing(const MatchState& st, QSizeF size, int selection = -1) {
  bp::Scene s;
  s.state = &st;
  s.phase = Phase::play;
  s.selection = selection;
  s.camera.size = size;
  s.camera.fit(st.cells);
  return s;
}

// One step of a scripted match: what it does to the match and to the controller's values.
struct Step {
  const char* what;
  std::function<void(MatchState&, bp::Scene&)> act;
  bool whole;  // the step may redraw the whole board
};

TEST(BoardFrames, EveryChangeRedrawsOnlyWhatChangedWithTheFullDrawingsPixels) {
  // Three colours on a map big enough that a change is a small part of it; zoomed out once, so
  // that neighbouring outlines and backings share pixels with the pulsing ones.
  for (const double zoom_factor : {1.0, 0.8}) {
    for (const qreal dpr : {1.0, 2.0, 3.0}) {
      SCOPED_TRACE(testing::Message() << "dpr " << dpr << " zoom×" << zoom_factor);
      MatchState st = grid(
          12, 10, [](int q, int r) { return (q / 3 + r / 4) % 3; },
          [](int q, int r) { return 1 + (q * 5 + r * 3) % 7; }, false, 3);
      bp::Scene s = playing(st, QSizeF(360, 300));
      if (zoom_factor != 1) s.camera.zoom_at({180, 150}, zoom_factor);
      const int a = 14, b = 15;  // neighbours of different colours
      ASSERT_NE(st.cells[a].owner, st.cells[b].owner);
      std::pair<int, int> saved;
      const std::vector<Step> script = {
          {"select", [&](MatchState&, bp::Scene& sc) { sc.selection = a; }, false},
          {"select another", [&](MatchState&, bp::Scene& sc) { sc.selection = 40; }, false},
          {"strike",
           [&](MatchState& m, bp::Scene& sc) {
             saved = {m.cells[b].owner, m.cells[b].dice};
             m.cells[b].owner = m.cells[a].owner;
             m.cells[b].dice = m.cells[a].dice - 1;
             m.cells[a].dice = 1;
             sc.selection = -1;
           },
           false},
          {"spend",
           [&](MatchState& m, bp::Scene& sc) {
             m.turn = m.cells[a].owner;
             sc.phase = Phase::spend;
             sc.points = 3;
           },
           true},
          {"place", [&](MatchState& m, bp::Scene&) { m.cells[a].dice += 1; }, false},
          {"place again", [&](MatchState& m, bp::Scene&) { m.cells[60].dice = 8; }, false},
          {"undo", [&](MatchState& m, bp::Scene&) { m.cells[a].dice -= 1; }, false},
          {"last point",
           [&](MatchState& m, bp::Scene& sc) {
             m.cells[b].owner = saved.first;
             m.cells[b].dice = saved.second;
             sc.points = 0;
           },
           true},
          {"fog", [&](MatchState& m, bp::Scene& sc) { m.fog = true, sc.phase = Phase::ai; }, true},
          {"fog lifts", [&](MatchState& m, bp::Scene&) { m.fog = false; }, true},
          {"nothing changes", [&](MatchState&, bp::Scene&) {}, false},
      };
      BoardLayer layer(QApplication::font());
      layer.sync(s, dpr);
      QImage img = blank(s.camera.size.toSize(), dpr);
      {
        QPainter p(&img);
        layer.paint(p, QRegion(QRect(QPoint(0, 0), s.camera.size.toSize())), 1.0);
      }
      int frame = 0;
      for (const Step& step : script) {
        SCOPED_TRACE(step.what);
        step.act(st, s);
        layer.sync(s, dpr);
        const QRegion changed = layer.changed();
        if (!step.whole) {
          const QRect box = changed.boundingRect();
          EXPECT_LT(box.width() * box.height(), 360 * 300 / 4) << "redrew too much";
        }
        // As the window does: what changed and the pulse, over the previous frame, for a few
        // frames with the pulse moving.
        for (int k = 0; k < 3; ++k, ++frame) {
          const double pulse = bp::pulse(97 * frame + 11);
          {
            QPainter p(&img);
            layer.paint(p, (k == 0 ? changed : QRegion()) + layer.pulse_region(), pulse);
          }
          ASSERT_EQ(differing(img, reference(s, dpr, pulse)), 0) << "frame " << k;
        }
      }
      EXPECT_TRUE(layer.exact());
    }
  }
}

TEST(BoardFrames, AWholeDrawingIsTheFullDrawingWhateverTheBoardsHeight) {
  // Where nothing pulses the layer draws its image in bands of rows at once: at heights the
  // bands do not share evenly, and with cells across every band's edge, every pixel is drawn
  // and is the full drawing's.
  for (const QSize size : {QSize(412, 915), QSize(300, 601), QSize(257, 533)}) {
    for (const qreal dpr : {1.0, 2.0, 3.0}) {
      SCOPED_TRACE(testing::Message()
                   << "dpr " << dpr << " " << size.width() << "×" << size.height());
      MatchState st = blocks(9, 16);
      const bp::Scene s = playing(st, QSizeF(size));
      BoardLayer layer(QApplication::font());
      layer.sync(s, dpr);
      QImage img = blank(size, dpr);
      {
        QPainter p(&img);
        layer.paint(p, QRegion(QRect(QPoint(0, 0), size)), 1.0);
      }
      const QImage want = reference(s, dpr, 1.0);
      const QRect box = differing_box(img, want);
      EXPECT_EQ(differing(img, want), 0)
          << "within " << box.x() << "," << box.y() << " " << box.width() << "×" << box.height();
    }
  }
}

TEST(BoardFrames, APanInDevicePixelsShiftsTheImageAndDrawsOnlyTheStrips) {
  for (const qreal dpr : {1.0, 2.0, 3.0}) {
    SCOPED_TRACE(testing::Message() << "dpr " << dpr);
    MatchState st = blocks(14, 12);
    bp::Scene s = playing(st, QSizeF(400, 320), 40);
    BoardLayer layer(QApplication::font());
    layer.sync(s, dpr);
    long drawn = 0;
    layer.set_draw_hook([&](const QRect& d) { drawn += long(d.width()) * d.height(); });
    const long whole = long(400 * dpr) * long(320 * dpr);
    const QPointF from = s.camera.cam;
    QImage img = blank(QSize(400, 320), dpr);
    {
      QPainter p(&img);
      layer.paint(p, QRegion(0, 0, 400, 320), 1.0);
    }
    const int steps = 10;
    for (int k = 1; k <= steps; ++k) {
      // Seven device pixels left and two down a step.
      s.camera.cam = from - QPointF(-7.0 * k, 2.0 * k) / dpr / s.camera.zoom;
      layer.follow(s, dpr);
      QPainter p(&img);
      layer.paint(p, layer.changed(), 1.0);
    }
    EXPECT_GT(drawn, 0);
    EXPECT_LT(drawn, whole / 2) << "drew " << drawn << " pixels over " << steps << " steps";
    // Exact again once the camera rests; and a shift of exact pixels already matches nearly
    // everywhere.
    EXPECT_LT(differing(img, reference(s, dpr, 1.0)), whole / 100);
    layer.sync(s, dpr);
    EXPECT_TRUE(layer.exact());
    {
      QPainter p(&img);
      layer.paint(p, layer.changed(), 1.0);
    }
    EXPECT_EQ(differing(img, reference(s, dpr, 1.0)), 0);
  }
}

TEST(BoardFrames, APanKeepsEveryFrameTheFullDrawingAndDrawsALookThatChangesOnTheWay) {
  // A shift by whole device pixels is exact, and so is what the pan draws beyond the image: with
  // the pulse standing still every frame is the drawing at the new place, also where a look
  // changed while the image kept its old camera (a dice, a selection whose targets pulse).
  struct Case {
    qreal dpr;
    QPoint step;  // device pixels a step
    bool back;    // halfway the pan turns back to where it began
    double zoom = 1;
  };
  // The last two, zoomed in, go farther than the board is wide before they turn: what comes
  // into view beyond the image then takes the place of what left the view on the other side.
  for (const Case c :
       {Case{1.0, {-7, 3}, false}, Case{2.0, {6, -4}, false}, Case{3.0, {-9, -3}, false},
        Case{2.0, {-8, 6}, true}, Case{3.0, {9, 6}, true}, Case{1.0, {-110, 40}, true, 3.0},
        Case{3.0, {330, -120}, true, 3.0}}) {
    SCOPED_TRACE(testing::Message()
                 << "dpr " << c.dpr << (c.back ? " there and back" : "") << " zoom×" << c.zoom);
    MatchState st = blocks(14, 12);
    bp::Scene s = playing(st, QSizeF(400, 320));
    if (c.zoom != 1) s.camera.zoom_at({200, 160}, c.zoom);
    BoardLayer layer(QApplication::font());
    layer.sync(s, c.dpr);
    QImage img = blank(QSize(400, 320), c.dpr);
    {
      QPainter p(&img);
      layer.paint(p, QRegion(0, 0, 400, 320), 1.0);
    }
    const QPointF from = s.camera.cam;
    for (int k = 1; k <= 8; ++k) {
      SCOPED_TRACE(testing::Message() << "step " << k);
      s.camera.cam = from - QPointF(c.step * (c.back && k > 4 ? 8 - k : k)) / c.dpr / s.camera.zoom;
      if (k == 3) st.cells[60].dice = st.cells[60].dice % 8 + 1;
      if (k == 5) {
        // A cell of the side on turn that can strike: its targets pulse, held at the image's
        // opacity.
        for (const Cell& cell : st.cells)
          if (cell.owner == st.turn && cell.dice >= 2 && s.selection < 0)
            for (const int nb : st.adj[cell.id])
              if (st.cells[nb].owner != st.turn) s.selection = cell.id;
        BoardLayer still(QApplication::font());
        still.sync(s, c.dpr);
        ASSERT_FALSE(still.pulse_region().isEmpty());
      }
      if (k == 7) s.selection = -1;
      layer.follow(s, c.dpr);
      EXPECT_FALSE(layer.exact());
      {
        QPainter p(&img);
        layer.paint(p, layer.changed(), 1.0);
      }
      // Cells that cross the window's edge are cut there by the painter, which can shade their
      // edges a step apart from the same cells drawn whole and shifted in: those are left out.
      const QImage want = reference(s, c.dpr, 1.0);
      const int cut = static_cast<int>(std::ceil(2 * s.camera.zoom * c.dpr)) + 2;
      const QRect inner = img.rect().adjusted(cut, cut, -cut, -cut);
      const QImage got_inner = img.copy(inner), want_inner = want.copy(inner);
      const QRect box = differing_box(got_inner, want_inner);
      if (c.zoom != 1) {
        // Zoomed about a point, the camera's place holds fractions that a shift carries a
        // rounding apart, and the painter may shade a number's glyph a few steps apart from the
        // same glyph drawn at the new place; a wrong piece of the pan's keep differs by far more.
        ASSERT_LE(max_channel_diff(got_inner, want_inner), 16)
            << "within " << box.x() << "," << box.y() << " " << box.width() << "×" << box.height();
        continue;
      }
      ASSERT_EQ(differing(got_inner, want_inner), 0)
          << "within " << box.x() << "," << box.y() << " " << box.width() << "×" << box.height();
    }
  }
}

TEST(BoardGesture, ADragDrawsOnlyStripsAndTheRestingBoardIsTheFullDrawing) {
  clk::ManualScheduler clock;
  Board board(clock);
  board.resize(400, 320);
  board.show();
  MatchState st = blocks(14, 12);
  board.set_view(&st, Phase::play, 40, 0, 0);
  board.fit();
  QImage img = blank(board.size(), board.devicePixelRatioF());
  // As the window does: what the board asks for is painted over the previous frame.
  auto frame = [&] {
    QPainter p(&img);
    board.paint(p, board.pending() + board.pulse_region());
  };
  frame();
  long drawn = 0;
  board.layer().set_draw_hook([&](const QRect& d) { drawn += long(d.width()) * d.height(); });
  const long whole = long(img.width()) * img.height();
  const QPoint start(200, 160);
  QMouseEvent down(QEvent::MouseButtonPress, start, start, Qt::LeftButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&board, &down);
  const int steps = 12;
  for (int k = 1; k <= steps; ++k) {
    const QPointF at = QPointF(start) + QPointF(-7.0 * k, 3.0 * k);
    QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&board, &move);
    clock.frame(0.016);
    frame();
  }
  // Strips 7 and 3 pixels wide along two edges, widened to whole board pixels and to the cells
  // that reach into them: far less than one whole image over the drag.
  EXPECT_GT(drawn, 0);
  EXPECT_LT(drawn, whole / 2) << "drew " << drawn << " pixels over " << steps << " steps";
  EXPECT_FALSE(board.layer().exact());
  bp::Scene s = playing(st, board.size(), 40);
  s.camera = board.camera();
  // Copied shifted with the strips drawn in, the picture is already the drawing at the new
  // place.
  EXPECT_LT(differing(img, reference(s, board.devicePixelRatioF(), bp::pulse(clock.now_ms()))),
            whole / 100);
  QMouseEvent up(QEvent::MouseButtonRelease, start, start, Qt::LeftButton, Qt::NoButton,
                 Qt::NoModifier);
  QApplication::sendEvent(&board, &up);
  clock.advance(Board::REST_SECONDS + 0.02);
  frame();
  EXPECT_TRUE(board.layer().exact());
  s.camera = board.camera();
  EXPECT_EQ(differing(img, reference(s, board.devicePixelRatioF(), bp::pulse(clock.now_ms()))), 0);
  img.save(test_support::artifact_path(QStringLiteral("board_after_drag.png")));
}

TEST(BoardFrames, AZoomFrameShowsTheImageScaledWhereTheNewCameraPutsTheBoard) {
  // A frame of a zoom shows the image's nearest pixels: where the camera puts them, it matches
  // the drawing at that camera but for the edges of the cells; outside the board is background.
  struct Case {
    qreal dpr;
    double factor;
    QPointF at;
    QPointF origin;  // where the painter starts on its device, as a window inside another
  };
  for (const Case c :
       {Case{1, 1.1, {150, 120}, {}}, Case{2, 0.9, {300, 60}, {}}, Case{3, 1.4, {200, 160}, {}},
        Case{2, 0.6, {40, 300}, {}}, Case{2, 1.2, {100, 100}, {30, 20}}}) {
    SCOPED_TRACE(testing::Message() << "dpr " << c.dpr << " zoom×" << c.factor);
    MatchState st = blocks(14, 12);
    bp::Scene s = playing(st, QSizeF(400, 320));
    BoardLayer layer(QApplication::font());
    layer.sync(s, c.dpr);
    s.camera.zoom_at(c.at, c.factor);
    layer.follow(s, c.dpr);
    ASSERT_FALSE(layer.exact());
    QImage img = blank(QSize(400, 320) + QSize(c.origin.x(), c.origin.y()), c.dpr);
    {
      QPainter p(&img);
      p.translate(c.origin);
      layer.paint(p, layer.changed(), 1.0);
    }
    img = img.copy(QRect((c.origin * c.dpr).toPoint(), QSize(400, 320) * c.dpr));
    img.setDevicePixelRatio(c.dpr);
    const QImage want = reference(s, c.dpr, 1.0);
    const long whole = long(img.width()) * img.height();
    int magenta = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) magenta += img.pixel(x, y) == QColor(Qt::magenta).rgb();
    EXPECT_EQ(magenta, 0) << "the frame left pixels unpainted";
    EXPECT_LT(unmatched(img, want, c.dpr), whole / 50);
  }
}

TEST(BoardGestureZoom, AWheelZoomDrawsTheImageScaledUntilTheCameraRests) {
  clk::ManualScheduler clock;
  Board board(clock);
  board.resize(400, 320);
  board.show();
  MatchState st = blocks(10, 8);
  board.set_view(&st, Phase::play, -1, 0, 0);
  board.fit();
  QImage img = blank(board.size(), board.devicePixelRatioF());
  auto frame = [&] {
    QPainter p(&img);
    board.paint(p, board.pending() + board.pulse_region());
  };
  frame();
  long drawn = 0;
  board.layer().set_draw_hook([&](const QRect& d) { drawn += long(d.width()) * d.height(); });
  for (int k = 0; k < 4; ++k) {
    const QPointF at(150, 120);
    QWheelEvent wheel(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&board, &wheel);
    clock.frame(0.016);
    frame();
  }
  EXPECT_EQ(drawn, 0) << "the zoom drew the board while it went on";
  EXPECT_FALSE(board.layer().exact());
  // The last notch is still within the rest: nothing is drawn yet.
  clock.advance(Board::REST_SECONDS / 2);
  EXPECT_EQ(drawn, 0);
  clock.advance(Board::REST_SECONDS);
  frame();
  EXPECT_GT(drawn, 0);
  EXPECT_TRUE(board.layer().exact());
  bp::Scene s = playing(st, board.size());
  s.camera = board.camera();
  EXPECT_EQ(differing(img, reference(s, board.devicePixelRatioF(), 1.0)), 0);
}

}  // namespace
