// The desktop window's memory of its place and the full-screen key: the real window, offscreen,
// moved, resized, maximised and closed, its place read back from the real settings file by the
// next start; and where a remembered place lands on the screens there are now.
#include "ui/window_place.h"

#include <QGuiApplication>
#include <QScreen>

#include "main_fixture.h"
#include "records/ini.h"
#include "support/artifacts.h"
#include "support/find_widget.h"
#include "support/stand_in.h"
#include "ui/layout.h"

using test_support::find;

namespace {

using records::WindowPlace;
using ui::WindowKeeper;

QString describe(const std::optional<QRect>& r) {
  if (!r) return "none";
  return QStringLiteral("%1,%2 %3x%4").arg(r->x()).arg(r->y()).arg(r->width()).arg(r->height());
}

TEST(WindowRect, WhereARememberedPlaceLands) {
  const QRect left(0, 0, 1920, 1080);
  const QRect right(1920, 0, 1280, 1024);
  const QRect panel(0, 32, 1366, 736);  // a laptop whose top bar takes 32 rows
  const QSize min{360, 360};
  struct Case {
    const char* what;
    WindowPlace place;
    QList<QRect> screens;
    std::optional<QRect> expect;
  };
  const Case cases[] = {
      {"as it was", {100, 80, 1100, 780, false}, {left}, QRect(100, 80, 1100, 780)},
      {"maximised keeps its normal place",
       {100, 80, 1100, 780, true},
       {left},
       QRect(100, 80, 1100, 780)},
      {"no size", {100, 80, 0, 780, false}, {left}, std::nullopt},
      {"a negative size", {100, 80, -5, -5, false}, {left}, std::nullopt},
      {"no screen", {100, 80, 1100, 780, false}, {}, std::nullopt},
      {"on the second screen",
       {2000, 100, 900, 700, false},
       {left, right},
       QRect(2000, 100, 900, 700)},
      {"across both, reachable",
       {1500, 100, 900, 700, false},
       {left, right},
       QRect(1500, 100, 900, 700)},
      {"the second screen unplugged",
       {2000, 100, 900, 700, false},
       {left},
       QRect(510, 190, 900, 700)},
      {"top edge above the screen", {200, -300, 900, 700, false}, {left}, QRect(200, 0, 900, 700)},
      {"top edge under the laptop's bar",
       {200, 10, 900, 600, false},
       {panel},
       QRect(200, 32, 900, 600)},
      {"mostly off the right edge",
       {1880, 100, 900, 700, false},
       {left},
       QRect(1020, 100, 900, 700)},
      {"a grip's width still on screen",
       {1824, 100, 900, 700, false},
       {left},
       QRect(1824, 100, 900, 700)},
      {"larger than the screen now", {0, 0, 2560, 1440, false}, {panel}, QRect(0, 32, 1366, 736)},
      {"smaller than the game can use", {40, 60, 100, 80, false}, {left}, QRect(40, 60, 360, 360)},
      {"hand-edited extremes",
       {-2147483647 - 1, 2147483647, 2147483647, 2147483647, false},
       {left},
       QRect(0, 0, 1920, 1080)},
  };
  for (const Case& c : cases) {
    const std::optional<QRect> got = ui::window_rect(c.place, c.screens, min);
    EXPECT_EQ(describe(got), describe(c.expect)) << c.what;
  }
}

TEST(WindowRect, OnlyTheDesktopRemembers) {
  EXPECT_TRUE(Layout::handheld("android"));
  EXPECT_TRUE(Layout::handheld("ios"));
  for (const char* os : {"debian", "windows", "macos", "ubuntu", ""})
    EXPECT_FALSE(Layout::handheld(os)) << os;
}

class WindowPlaceTest : public ui_test::MainFixture {
 protected:
  // What run_game does: the window placed before its first show.
  ui::Main& start_placed(QSize first_size = {700, 520}) {
    main.reset();
    main = std::make_unique<ui::Main>(
        clock, ui::Main::Setup{dir.path(), std::make_unique<ui_test::RecordingVoice>(&played),
                               [this] { return fresh; }});
    main->place_window(first_size);
    main->show();
    settle();
    if (main->gate().isVisible()) click(find<QPushButton>(main->gate(), "gate_skip"));
    return *main;
  }

  // The window system's own events too (a new state, the geometry it brings): the platform
  // hands them over at the next turn of the event loop.
  void settle() {
    QCoreApplication::processEvents();
    MainFixture::settle();
  }

  std::optional<WindowPlace> on_disk() const { return saved().window; }
  QRect screen() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
  QByteArray file_text() const {
    flush();
    QFile f(main->store_path());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
};

TEST_F(WindowPlaceTest, AMovedAndResizedWindowOpensThereNextTime) {
  ASSERT_GE(screen().width(), 700) << "the offscreen screen";
  start_placed();
  EXPECT_EQ(main->size(), QSize(700, 520));
  clock.advance(WindowKeeper::QUIET_SECONDS);
  // A first start remembers where the window opened.
  ASSERT_TRUE(on_disk().has_value());
  EXPECT_EQ(on_disk()->width, 700);

  main->setGeometry(30, 40, 620, 450);
  settle();
  clock.advance(WindowKeeper::QUIET_SECONDS * 0.8);
  EXPECT_EQ(on_disk()->width, 700) << "written while the window was still being moved";
  main->setGeometry(50, 60, 620, 450);
  settle();
  clock.advance(WindowKeeper::QUIET_SECONDS * 0.8);
  EXPECT_EQ(on_disk()->width, 700) << "a move restarts the wait";
  clock.advance(WindowKeeper::QUIET_SECONDS * 0.3);
  EXPECT_EQ(on_disk(), (WindowPlace{50, 60, 620, 450, false}));
  const QRect placed = main->geometry();
  EXPECT_EQ(placed, QRect(50, 60, 620, 450));

  // The settings beside it are untouched, and the next start opens the window there.
  EXPECT_EQ(saved().config, main->config);
  start_placed();
  EXPECT_EQ(main->geometry(), placed);
  EXPECT_FALSE(main->isMaximized());
}

TEST_F(WindowPlaceTest, AMaximisedWindowOpensMaximisedOverItsNormalPlace) {
  start_placed();
  main->setGeometry(40, 30, 640, 480);
  settle();
  main->showMaximized();
  settle();
  clock.advance(WindowKeeper::QUIET_SECONDS);
  EXPECT_EQ(on_disk(), (WindowPlace{40, 30, 640, 480, true}));

  start_placed();
  EXPECT_TRUE(main->isMaximized());
  EXPECT_EQ(main->normalGeometry(), QRect(40, 30, 640, 480));
  // Opening maximised is no change of place: nothing is written for it.
  const QByteArray before = file_text();
  clock.advance(WindowKeeper::QUIET_SECONDS * 2);
  EXPECT_EQ(file_text(), before);

  main->showNormal();
  settle();
  EXPECT_EQ(main->geometry(), QRect(40, 30, 640, 480));
  clock.advance(WindowKeeper::QUIET_SECONDS);
  EXPECT_EQ(on_disk(), (WindowPlace{40, 30, 640, 480, false}));
}

TEST_F(WindowPlaceTest, ClosingWritesAtOnce) {
  start_placed();
  main->setGeometry(20, 25, 600, 420);
  settle();
  main->close();
  settle();
  EXPECT_EQ(on_disk(), (WindowPlace{20, 25, 600, 420, false}));
}

TEST_F(WindowPlaceTest, F11TogglesFullScreenAndBack) {
  struct Case {
    const char* what;
    bool maximized;
  };
  for (const Case c : {Case{"from a normal window", false}, Case{"from a maximised one", true}}) {
    SCOPED_TRACE(c.what);
    start_placed();
    main->setGeometry(60, 50, 640, 480);
    settle();
    if (c.maximized) main->showMaximized();
    settle();
    press(Qt::Key_F11);
    settle();
    EXPECT_TRUE(main->isFullScreen());
    EXPECT_EQ(main->geometry(), QGuiApplication::primaryScreen()->geometry());
    clock.advance(WindowKeeper::QUIET_SECONDS);
    // Full screen is not a place: the window is remembered as it will be after it.
    EXPECT_EQ(on_disk(), (WindowPlace{60, 50, 640, 480, c.maximized}));

    // Also in a match and with a dialog open: the key looks at neither.
    start_new_match();
    press(Qt::Key_Escape);
    ASSERT_TRUE(modal_shown());
    press(Qt::Key_F11);
    settle();
    EXPECT_FALSE(main->isFullScreen());
    EXPECT_EQ(main->isMaximized(), c.maximized);
    if (!c.maximized) {
      EXPECT_EQ(main->geometry(), QRect(60, 50, 640, 480));
    }
    EXPECT_TRUE(modal_shown());
  }
}

TEST_F(WindowPlaceTest, AFileFromBeforeOrAPlaceOffEveryScreen) {
  // An older build's file: the settings load, the window opens at its first size.
  // Its player's portal is a stand-in on loopback, which the menu asks for the day.
  test_support::StandIn portal;
  records::Store older;
  older.config.bots = 3;
  older.config.fog = true;
  older.player.token = "t";
  older.player.portal = portal.base();
  write_file(records::format_store(older));
  start_placed({680, 500});
  EXPECT_EQ(main->config.bots, 3);
  EXPECT_TRUE(main->config.fog);
  EXPECT_EQ(main->size(), QSize(680, 500));

  // A monitor that is gone: the window comes back onto the screen there is.
  records::Store moved = saved();
  moved.window = WindowPlace{5000, 4000, 640, 480, false};
  write_file(records::format_store(moved));
  start_placed();
  const QRect on = main->geometry();
  EXPECT_TRUE(screen().contains(on)) << on.x() << "," << on.y();
  EXPECT_EQ(on.size(), QSize(640, 480));
  test_support::save_screenshot(*main, "window-restored.png");
}

}  // namespace
