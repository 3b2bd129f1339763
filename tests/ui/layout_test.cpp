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
    const char* arrangement;
  };
  for (const Case c :
       {Case{412, 915, "phone"}, Case{320, 568, "phone"}, Case{500, 500, "phone"},
        Case{915, 412, "landscape"}, Case{776, 350, "landscape"}, Case{740, 360, "landscape"},
        Case{699, 600, "landscape"}, Case{900, 499, "landscape"}, Case{700, 500, "tablet"},
        Case{712, 776, "tablet"}, Case{1107, 776, "tablet"}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    EXPECT_EQ(Layout::arrangement(c.w, c.h), c.arrangement);
  }
}

TEST(Layout, RailWidth) {
  EXPECT_EQ(Layout::rail_width(1000), 300);
  EXPECT_EQ(Layout::rail_width(1099), 300);
  EXPECT_EQ(Layout::rail_width(1100), 340);
  EXPECT_EQ(Layout::points_font_px("phone"), 36);
  EXPECT_EQ(Layout::points_font_px("tablet"), 56);
}

}  // namespace
