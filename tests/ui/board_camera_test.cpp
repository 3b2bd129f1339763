// The board's camera as a plain value: the fit, the zoom limits, zooming about a point, the cell
// under a point and the transforms.
#include "ui/board_camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "rules/hex.h"
#include "ui/board_maps.h"

namespace {

using board_test::grid;
using board_test::single_cell;

// Sets the fields directly instead of calling fit, so a test can start from any state, even one
// fit would not give. With the defaults, world point (0, 0) lies at the middle of the board.
BoardCamera camera(double w, double h, QPointF cam = {0, 0}, double zoom = 40,
                   double fit_zoom = 40) {
  BoardCamera c;
  c.size = QSizeF(w, h);
  c.cam = cam;
  c.zoom = zoom;
  c.fit_zoom = fit_zoom;
  return c;
}

TEST(BoardCamera, FitLeavesTheMarginOnEverySideAndCentresTheMap) {
  struct Case {
    int cols, rows, w, h;
  };
  for (const Case c : {Case{7, 10, 412, 700}, Case{18, 24, 1920, 1080}, Case{3, 1, 300, 600},
                       Case{1, 1, 50, 50}}) {
    SCOPED_TRACE(testing::Message() << c.cols << "x" << c.rows << " on " << c.w << "x" << c.h);
    MatchState st = grid(
        c.cols, c.rows, [](int, int) { return 0; }, [](int, int) { return 1; });
    BoardCamera cam = camera(c.w, c.h);
    // Zooms off-centre first, to 60, so that fit has a moved view and a set pinched flag to undo.
    cam.zoom_at({10, 10}, 1.5);
    ASSERT_TRUE(cam.pinched);
    cam.fit(st.cells);
    EXPECT_FALSE(cam.pinched);
    EXPECT_DOUBLE_EQ(cam.fit_zoom, cam.zoom);
    // The margin is 1.4 board units turned into pixels, and it is measured from the cells'
    // centres, not from their edges.
    const double margin = 1.4 * cam.zoom;
    // Starting beyond any real coordinate lets the first cell replace all four. On the 1x1 map the
    // low and high ends stay equal: 25 on a board of 50.
    double lo_x = 1e9, lo_y = 1e9, hi_x = -1e9, hi_y = -1e9;
    for (const Cell& cell : st.cells) {
      const Hex::Point w = Hex::center(cell.q, cell.r);
      const QPointF p = cam.world_to_screen({w.x, w.y});
      lo_x = std::min(lo_x, p.x());
      lo_y = std::min(lo_y, p.y());
      hi_x = std::max(hi_x, p.x());
      hi_y = std::max(hi_y, p.y());
    }
    EXPECT_GE(lo_x, margin - 1e-9);
    EXPECT_GE(lo_y, margin - 1e-9);
    EXPECT_LE(hi_x, c.w - margin + 1e-9);
    EXPECT_LE(hi_y, c.h - margin + 1e-9);
    // The gap before the first centre must equal the gap after the last one, on the looser axis
    // too.
    EXPECT_NEAR(lo_x, c.w - hi_x, 1e-9);  // centred
    EXPECT_NEAR(lo_y, c.h - hi_y, 1e-9);
    // The tighter axis has exactly the margin.
    EXPECT_NEAR(std::min(lo_x, lo_y), margin, 1e-9);
  }
}

TEST(BoardCamera, FitIgnoresABoardBelowTwoPixelsAndAMapWithoutCells) {
  MatchState st = single_cell();
  struct Case {
    QSizeF size;
    bool cells;
  };
  // Each case has one reason to be ignored: too narrow, too low, or a good size with no cells.
  for (const Case c : {Case{{1, 300}, true}, Case{{300, 1}, true}, Case{{300, 300}, false}}) {
    SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height());
    // Zoom 33 differs from fit_zoom 30 so that a fit that ran would show, and it lies within the
    // limits for 30, so the zoom_at below does not clamp it.
    BoardCamera cam = camera(c.size.width(), c.size.height(), {3, 4}, 33, 30);
    cam.zoom_at({0, 0}, 1.0);  // marks pinched, keeps the zoom
    // Copied after zoom_at, so the comparison covers what fit does and nothing else.
    const BoardCamera before = cam;
    cam.fit(c.cells ? std::span<const Cell>(st.cells) : std::span<const Cell>());
    EXPECT_EQ(cam, before);
    EXPECT_DOUBLE_EQ(cam.zoom, 33);
    EXPECT_DOUBLE_EQ(cam.fit_zoom, 30);
    EXPECT_TRUE(cam.pinched);
  }
}

TEST(BoardCamera, ZoomLimitsFollowTheFit) {
  struct Case {
    double fit_zoom, factor, expected;
  };
  // The floor is 0.8 of the fit: 8 for 10, 16 for 20. The ceiling is not one fixed multiple: 72
  // for a fit of 10, but 100 for 20. The last case, 10 × 1.5 = 15, lies between the limits and
  // passes unchanged.
  for (const Case c : {Case{10, 100, 72}, Case{10, 0.01, 8}, Case{20, 100, 100}, Case{20, 0.01, 16},
                       Case{10, 1.5, 15}}) {
    SCOPED_TRACE(testing::Message() << "fit " << c.fit_zoom << " × " << c.factor);
    BoardCamera cam = camera(400, 400, {0, 0}, c.fit_zoom, c.fit_zoom);
    cam.zoom_at({100, 300}, c.factor);
    EXPECT_DOUBLE_EQ(cam.zoom, c.expected);
    // zoom_at and clamp_zoom must agree on the limits, since take is checked against clamp_zoom
    // further down.
    EXPECT_DOUBLE_EQ(cam.clamp_zoom(c.fit_zoom * c.factor), c.expected);
  }
}

TEST(BoardCamera, ZoomKeepsThePointUnderThePointer) {
  // At 1000 the camera has to shift by the zoom really reached, not the 30000 asked for, or the
  // point would slide away from the pointer.
  for (const double factor : {1.7, 0.9, 1000.0}) {  // the last one stops at the limit
    SCOPED_TRACE(factor);
    BoardCamera cam = camera(400, 300, {1, 2}, 30, 30);
    const QPointF p(123, 45);
    const QPointF before = cam.screen_to_world(p);
    cam.zoom_at(p, factor);
    const QPointF after = cam.screen_to_world(p);
    EXPECT_NEAR(before.x(), after.x(), 1e-9);
    EXPECT_NEAR(before.y(), after.y(), 1e-9);
    EXPECT_TRUE(cam.pinched);
  }
}

TEST(BoardCamera, CellUnderAPointFollowsTheNearestCentre) {
  // One cell at the origin; the camera maps board units 1:40 around the centre of a 400 board.
  MatchState st = single_cell();
  const BoardCamera cam = camera(400, 400);
  struct Case {
    double world_x;
    int expected;
  };
  // √1.02 ≈ 1.00995: a point a hair nearer finds the cell, a hair farther finds none.
  for (const Case c : {Case{0, 0}, Case{1.0099, 0}, Case{1.0100, -1}, Case{-1.0099, 0},
                       Case{-1.0101, -1}, Case{3, -1}}) {
    SCOPED_TRACE(c.world_x);
    // The board's middle is pixel 200, so world x 1.0099 becomes 240.396. Its square, 1.0199, is
    // under 1.02, while that of 1.0100 is 1.0201 and misses.
    EXPECT_EQ(cam.cell_at(st.cells, {200 + c.world_x * 40, 200}), c.expected);
  }
}

TEST(BoardCamera, TransformsAreInverse) {
  const BoardCamera cam = camera(333, 222, {2.5, -1}, 17, 17);
  const QPointF w = cam.screen_to_world({10, 20});
  // Worked by hand so that two matching mistakes cannot cancel out: (10 - 166.5) / 17 + 2.5 ≈
  // -6.706.
  EXPECT_NEAR(w.x(), (10 - 333 / 2.0) / 17 + 2.5, 1e-12);
  EXPECT_NEAR(w.y(), (20 - 222 / 2.0) / 17 - 1, 1e-12);
  const QPointF p = cam.world_to_screen(w);
  EXPECT_NEAR(p.x(), 10, 1e-9);
  EXPECT_NEAR(p.y(), 20, 1e-9);
}

TEST(BoardCamera, AnotherBoardsViewIsTakenAtThisBoardsSize) {
  MatchState st = grid(
      12, 9, [](int, int) { return 0; }, [](int, int) { return 1; });
  const Hex::Bounds b = Hex::bounds(st.cells);
  // The other board's view: fitted at its size, then moved as a player would move it.
  auto seen = [&](QSizeF size, double zoom_by, QPointF pan_by) {
    BoardCamera c = camera(size.width(), size.height());
    c.fit(st.cells);
    // A factor of 1 is skipped because zoom_at sets pinched even when the zoom stays the same, and
    // an untouched view must not count as pinched.
    if (zoom_by != 1.0) c.zoom_at({size.width() / 2, size.height() / 2}, zoom_by);
    // A pan moves only the centre and leaves pinched unset, so whole has to notice a moved centre
    // as well.
    c.cam += pan_by;
    return c;
  };
  struct Case {
    const char* what;
    BoardCamera from;
    QSizeF here;
    bool whole;  // the whole map here, as a fit
  };
  for (const Case& c : std::vector<Case>{
           {"zoomed and panned, same size", seen({800, 600}, 2.5, {1.5, -1}), {800, 600}, false},
           {"zoomed, a smaller board", seen({1500, 1000}, 3, {-2, 0.5}), {700, 500}, false},
           {"beyond this board's closest zoom", seen({1900, 1000}, 5, {0, 0}), {380, 700}, false},
           {"panned only", seen({800, 600}, 1, {2, 1}), {600, 800}, false},
           {"panned far off the map", seen({800, 600}, 2, {40, -30}), {800, 600}, false},
           {"zoomed out to the farthest", seen({800, 600}, 0.1, {0, 0}), {400, 400}, false},
           {"left whole, another size", seen({1500, 1000}, 1, {0, 0}), {412, 700}, true},
       }) {
    SCOPED_TRACE(c.what);
    // Starts from values unlike any expected result, so whatever take fails to replace shows up.
    BoardCamera here = camera(c.here.width(), c.here.height(), {-7, 9}, 3, 3);
    here.take(c.from, st.cells);
    BoardCamera fitted = camera(c.here.width(), c.here.height());
    fitted.fit(st.cells);
    // The limits are always this board's own.
    EXPECT_DOUBLE_EQ(here.fit_zoom, fitted.zoom);
    // A view left whole is fitted anew to this board; its zoom and centre are not carried over.
    if (c.whole) {
      EXPECT_EQ(here, fitted);
      EXPECT_TRUE(here.whole(st.cells));
      continue;
    }
    // The zoom is carried over in pixels per board unit, then held to this board's limits rather
    // than the other board's.
    EXPECT_DOUBLE_EQ(here.zoom, fitted.clamp_zoom(c.from.zoom));
    EXPECT_EQ(here.pinched, c.from.pinched);
    // The centre may not leave the map's bounds: the pan by (40, -30) ends at max_x and min_y.
    EXPECT_DOUBLE_EQ(here.cam.x(), std::clamp(c.from.cam.x(), b.min_x, b.max_x));
    EXPECT_DOUBLE_EQ(here.cam.y(), std::clamp(c.from.cam.y(), b.min_y, b.max_y));
    // Some of the map is on the board: the cell under its middle.
    EXPECT_GE(here.cell_at(st.cells, {c.here.width() / 2, c.here.height() / 2}), 0);
  }
  // A board taking its own view after a resize: a fit fits again, a zoom or a pan stays.
  struct Own {
    double zoom_by;
    QPointF pan_by;
    bool whole;
  };
  for (const Own o : {Own{1, {0, 0}, true}, Own{2, {1, 1}, false}, Own{1, {0.5, 0}, false}}) {
    SCOPED_TRACE(testing::Message() << "own view × " << o.zoom_by);
    BoardCamera cam = seen({800, 600}, o.zoom_by, o.pan_by);
    const BoardCamera before = cam;
    // Only the size changes here; fit_zoom still belongs to 800x600 until take renews it.
    cam.size = QSizeF(500, 900);
    // Source and target are the same object, so the expected values come from the copy made before
    // the resize.
    cam.take(cam, st.cells);
    BoardCamera refit = before;
    refit.size = cam.size;
    refit.fit(st.cells);
    EXPECT_EQ(cam.whole(st.cells), o.whole);
    EXPECT_DOUBLE_EQ(cam.zoom, o.whole ? refit.zoom : refit.clamp_zoom(before.zoom));
    // Holds in all three cases: a new fit centres on the same middle of the map, and the small
    // pans stay inside its bounds.
    EXPECT_EQ(cam.cam, before.cam);
  }
}

TEST(BoardCamera, TakingLeavesAMapWithoutCellsOrATinyBoardAsItIs) {
  MatchState st = single_cell();
  // Differs from the receiving camera in centre, zoom and fit_zoom, so even a partial take would
  // break the equality.
  const BoardCamera from = camera(400, 400, {0.5, 0.5}, 80, 40);
  for (const QSizeF size : {QSizeF(1, 300), QSizeF(300, 1)}) {
    BoardCamera cam = camera(size.width(), size.height(), {3, 4}, 33, 30);
    const BoardCamera before = cam;
    cam.take(from, st.cells);
    EXPECT_EQ(cam, before);
  }
  // This board is large enough, which leaves the empty map as the only reason to do nothing.
  BoardCamera cam = camera(300, 300, {3, 4}, 33, 30);
  const BoardCamera before = cam;
  cam.take(from, std::span<const Cell>());
  EXPECT_EQ(cam, before);
}

}  // namespace
