// The layout arithmetic: classes, default map sizes, insets on every platform, the menu's column,
// the dialog sheet and the rail.
#include "ui/layout.h"

#include <gtest/gtest.h>

namespace {

TEST(Layout, ClassifiesPhonesAndTablets) {
  struct Case {
    int w, h;
    const char* kind;
  };
  for (const Case c :
       {Case{350, 776, "phone"}, Case{412, 915, "phone"}, Case{776, 350, "phone"},
        Case{712, 776, "tablet"}, Case{776, 712, "tablet"}, Case{1107, 776, "tablet"},
        Case{700, 500, "tablet"}, Case{699, 900, "phone"}, Case{900, 499, "phone"}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    EXPECT_EQ(Layout::classify(c.w, c.h), c.kind);
  }
}

TEST(Layout, DefaultMapSizeFollowsClassAndWidth) {
  EXPECT_EQ(Layout::default_size("phone", 412), "S");
  EXPECT_EQ(Layout::default_size("phone", 1400), "S");
  EXPECT_EQ(Layout::default_size("tablet", 999), "M");
  EXPECT_EQ(Layout::default_size("tablet", 1000), "L");
}

TEST(Layout, SheetSizeWithTheBaseInsets) {
  struct Case {
    int w, h, sheet_w, sheet_h;
  };
  for (const Case c : {Case{412, 915, 364, 640}, Case{320, 480, 272, 410},
                       Case{1107, 776, 460, 640}, Case{200, 200, 260, 220}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    EXPECT_EQ(Layout::sheet_size(QSizeF(c.w, c.h), Layout::BASE_INSETS),
              QSize(c.sheet_w, c.sheet_h));
  }
}

TEST(Layout, MenuColumnOnTablets) {
  struct Case {
    const char* kind;
    int w, side;
  };
  for (const Case c : {Case{"tablet", 880, 100}, Case{"tablet", 760, 40}, Case{"tablet", 700, 12},
                       Case{"phone", 880, 12}}) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.w);
    const QMargins m = Layout::menu_margins(c.kind, c.w, Layout::BASE_INSETS);
    EXPECT_EQ(m.left(), c.side);
    EXPECT_EQ(m.right(), c.side);
    EXPECT_EQ(m.top(), 18);
    EXPECT_EQ(m.bottom(), 20);
  }
}

TEST(Layout, InsetsFromTheSafeAreaOnHandhelds) {
  // A 1080 × 2400 screen shown in a 412 × 915 layout, the safe area 80 px below the top.
  const QSizeF layout(412, 915), screen(1080, 2400);
  const QRectF safe(0, 80, 1080, 2400 - 80);
  const Layout::Insets in = Layout::chrome_insets("android", layout, safe, screen);
  EXPECT_DOUBLE_EQ(in.top, 30.5);
  EXPECT_DOUBLE_EQ(in.left, 12);
  EXPECT_DOUBLE_EQ(in.right, 12);
  EXPECT_DOUBLE_EQ(in.bottom, 12);
  EXPECT_EQ(Layout::game_margins(in).top(), 30);
  EXPECT_EQ(Layout::menu_margins("phone", 412, in).top(), 38);

  // A notch on the left and a bar at the bottom, on iOS; wide ones only widen.
  const Layout::Insets ios = Layout::chrome_insets(
      "ios", QSizeF(800, 400), QRectF(132, 0, 2532 - 264, 1170 - 63), QSizeF(2532, 1170));
  EXPECT_NEAR(ios.left, 132 * 800.0 / 2532, 1e-9);
  EXPECT_NEAR(ios.right, 132 * 800.0 / 2532, 1e-9);
  EXPECT_DOUBLE_EQ(ios.top, 10);
  EXPECT_NEAR(ios.bottom, 63 * 400.0 / 1170, 1e-9);

  // A handheld whose platform tells no safe area (an empty rectangle) keeps the base margins:
  // the edges of nothing are not insets as wide as the screen.
  for (const char* os : {"android", "ios"}) {
    SCOPED_TRACE(os);
    for (const QRectF& none : {QRectF(), QRectF(0, 0, 0, 0), QRectF(100, 80, 0, 2320)})
      EXPECT_EQ(Layout::chrome_insets(os, layout, none, screen), Layout::BASE_INSETS);
    // A real safe area on the same screen still widens the side it crosses.
    EXPECT_DOUBLE_EQ(Layout::chrome_insets(os, layout, safe, screen).top, 30.5);
  }

  // Everywhere else, and on a degenerate screen, the base.
  for (const char* os : {"debian", "windows", "macos", ""})
    EXPECT_EQ(Layout::chrome_insets(os, layout, safe, screen), Layout::BASE_INSETS) << os;
  EXPECT_EQ(Layout::chrome_insets("android", layout, safe, QSizeF(1, 2400)), Layout::BASE_INSETS);
  EXPECT_EQ(Layout::chrome_insets("ios", layout, safe, QSizeF(1080, 0)), Layout::BASE_INSETS);
}

TEST(Layout, ArrangementOfTheGameScreen) {
  struct Case {
    int w, h;
    Layout::Arrangement arrangement;
  };
  using enum Layout::Arrangement;
  for (const Case c :
       {Case{412, 915, phone}, Case{320, 568, phone}, Case{500, 500, phone},
        Case{915, 412, landscape}, Case{776, 350, landscape}, Case{740, 360, landscape},
        Case{699, 600, landscape}, Case{900, 499, landscape}, Case{700, 500, tablet},
        Case{712, 776, tablet}, Case{1107, 776, tablet}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    EXPECT_EQ(Layout::arrangement(c.w, c.h), c.arrangement);
  }
}

TEST(Layout, WhereTheMenuPinsItsStartButtons) {
  struct Case {
    int w, h;
    Layout::MenuArrangement arrangement;
    QMargins column, pinned;
    int side;
  };
  const Case cases[] = {
      // Phones held sideways: a pinned column on the left, 42 % of the width within 280..400.
      {915, 412, Layout::MenuArrangement::side, {8, 18, 12, 20}, {12, 18, 8, 20}, 384},
      {844, 390, Layout::MenuArrangement::side, {8, 18, 12, 20}, {12, 18, 8, 20}, 354},
      {740, 360, Layout::MenuArrangement::side, {8, 18, 12, 20}, {12, 18, 8, 20}, 310},
      {600, 400, Layout::MenuArrangement::side, {8, 18, 12, 20}, {12, 18, 8, 20}, 280},
      {1400, 480, Layout::MenuArrangement::side, {8, 18, 12, 20}, {12, 18, 8, 20}, 400},
      // Upright (and square) phones: a bar along the bottom, the column as it always was.
      {412, 915, Layout::MenuArrangement::bar, {12, 18, 12, 20}, {12, 8, 12, 20}, 0},
      {320, 568, Layout::MenuArrangement::bar, {12, 18, 12, 20}, {12, 8, 12, 20}, 0},
      {500, 500, Layout::MenuArrangement::bar, {12, 18, 12, 20}, {12, 8, 12, 20}, 0},
      // Tablets and desktops: the one column, centred.
      {1107, 776, Layout::MenuArrangement::column, {213, 18, 213, 20}, {}, 0},
      {700, 500, Layout::MenuArrangement::column, {12, 18, 12, 20}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    const Layout::MenuPlan plan = Layout::menu_plan(c.w, c.h, Layout::BASE_INSETS);
    EXPECT_EQ(plan.arrangement, c.arrangement);
    EXPECT_EQ(plan.column, c.column);
    EXPECT_EQ(plan.pinned, c.pinned);
    EXPECT_EQ(plan.side_width, c.side);
  }
  // A notch on the left of a phone held sideways widens the pinned column's margin, not the gap.
  const Layout::Insets notch{44, 10, 12, 12};
  const Layout::MenuPlan plan = Layout::menu_plan(915, 412, notch);
  EXPECT_EQ(plan.pinned.left(), 44);
  EXPECT_EQ(plan.column.left(), 8);
}

TEST(Layout, ThePinnedBarTakesAtMostHalfTheWindow) {
  EXPECT_EQ(Layout::menu_bar_height(180, 568), 180);
  EXPECT_EQ(Layout::menu_bar_height(284, 568), 284);
  EXPECT_EQ(Layout::menu_bar_height(300, 568), 284);
  EXPECT_EQ(Layout::menu_bar_height(-1, 568), 0);
}

TEST(Layout, DialogButtonsInTwoColumnsOnlyWhereOneWouldCrowdTheSheet) {
  struct Case {
    int width, height, count, widest, columns;
  };
  const Case cases[] = {
      {444, 640, 5, 168, 1},  // a tall window: the column of five takes 292 of 640
      {444, 584, 5, 168, 1},  // exactly half
      {444, 583, 5, 168, 2}, {444, 342, 5, 168, 2},  // 915 × 412: the pause dialog
      {444, 290, 3, 150, 2},                         // 740 × 360: the result dialog
      {444, 290, 2, 150, 1},                         // the stall offer's two fit
      {444, 220, 1, 150, 1}, {250, 498, 5, 168, 1},  // 320 × 568: two would not fit side by side
      {344, 300, 5, 168, 2},                         // two of the widest and the gap, exactly
      {343, 300, 5, 168, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.count);
    EXPECT_EQ(Layout::sheet_button_columns(c.width, c.height, c.count, c.widest), c.columns);
  }
}

TEST(Layout, ButtonsSideBySide) {
  EXPECT_TRUE(Layout::side_by_side(334, 2, 163));
  EXPECT_FALSE(Layout::side_by_side(333, 2, 163));
  EXPECT_TRUE(Layout::side_by_side(100, 1, 100));
  EXPECT_TRUE(Layout::side_by_side(316, 3, 100));
  EXPECT_FALSE(Layout::side_by_side(315, 3, 100));
}

TEST(Layout, RailWidth) {
  EXPECT_EQ(Layout::rail_width(1000), 300);
  EXPECT_EQ(Layout::rail_width(1099), 300);
  EXPECT_EQ(Layout::rail_width(1100), 340);
  EXPECT_EQ(Layout::points_font_px("phone"), 36);
  EXPECT_EQ(Layout::points_font_px("tablet"), 56);
}

}  // namespace
