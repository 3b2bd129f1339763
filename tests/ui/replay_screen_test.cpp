// Watching a finished match again through the real window: every key and button of the viewer
// on a real match, the way back to the result dialog and to the hall just as they were, the
// kept records that cannot be shown, and the viewer at phone, tablet and desktop sizes.
#include "ui/replay_screen.h"

#include <QApplication>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <functional>
#include <utility>

#include "records/replays.h"
#include "rules/hex.h"
#include "support/artifacts.h"
#include "support/find_widget.h"
#include "ui/board.h"
#include "ui/game_screen.h"
#include "ui/hall.h"
#include "ui/main_fixture.h"

using test_support::find;

namespace {

// The player's hand on a board: the wheel's notches at a point, a drag with the mouse.
void wheel(Board& board, QPointF at, int notches) {
  QWheelEvent e(at, board.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&board, &e);
}
void drag(Board& board, QPoint from, QPoint by) {
  QTest::mousePress(&board, Qt::LeftButton, {}, from);
  QTest::mouseMove(&board, from + by / 2);
  QTest::mouseMove(&board, from + by);
  QTest::mouseRelease(&board, Qt::LeftButton, {}, from + by);
}

// Whether two boards show the same part of the map at the same zoom to within a device pixel
// of the first: its centre, and its edge as far as the zoom moves it.
::testing::AssertionResult same_view(const Board& board, QPointF cam, double zoom) {
  const double dpr = board.devicePixelRatioF();
  const double off =
      std::hypot(board.cam().x() - cam.x(), board.cam().y() - cam.y()) * board.zoom() * dpr;
  const double edge =
      std::abs(board.zoom() - zoom) / zoom * std::max(board.width(), board.height()) * dpr;
  if (off <= 1 && edge <= 1) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "centre " << board.cam().x() << "," << board.cam().y() << " for " << cam.x() << ","
         << cam.y() << " (" << off << " px), zoom " << board.zoom() << " for " << zoom << " ("
         << edge << " px at the edge)";
}

// The camera a fit gives this board at its size.
BoardCamera fitted(const Board& board) {
  BoardCamera c = board.camera();
  c.size = QSizeF(board.size());
  c.fit(board.state()->cells);
  return c;
}

class ReplayScreenTest : public ui_test::MainFixture {
 protected:
  // A real match of a few rounds, under fog, that the player gives up; `meanwhile` acts once
  // on the game's board, on the player's turn in the second round.
  void play_and_lose(QSize window = {412, 915}, std::function<void(Board&)> meanwhile = {}) {
    start(window);
    main->config.fog = true;
    start_new_match();
    for (int i = 0; i < 4000 && main->flow().view().state->round < 4; ++i) {
      if (meanwhile && main->flow().view().human_on_turn && main->flow().view().state->round >= 2) {
        settle();
        clock.frame(0.05);
        std::exchange(meanwhile, {})(game_board());
      }
      if (main->flow().view().human_on_turn) press(Qt::Key_Return);
      clock.frame(0.05);
    }
    main->open_pause();
    click_modal("Сдаться");
    ASSERT_EQ(main->flow().phase(), Phase::over);
  }
  ui::ReplayScreen& viewer() { return *main->replay_screen(); }
  Board& game_board() { return main->game_screen().board(); }
  // Lets the viewer's board take its size and what it shows at it.
  void show_frame() {
    settle();
    clock.frame(0.05);
    settle();
  }
  const ReplayCursor& cursor() { return *viewer().cursor(); }
  void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(&viewer(), Qt::Key(k), mods);
  }
  void button(const char* name) { click(find<QPushButton>(viewer(), name)); }
};

TEST_F(ReplayScreenTest, EveryControlMovesAsItSays) {
  play_and_lose();
  const QString title = modal_title();
  const QStringList lines = main->modal().lines();
  click_modal("Смотреть партию");
  ASSERT_NE(main->replay_screen(), nullptr);
  ASSERT_TRUE(viewer().isVisible());
  EXPECT_EQ(viewer().message(), "");
  // It opens at the end, where the match was left.
  EXPECT_EQ(cursor().at(), cursor().size() - 1);
  EXPECT_GT(cursor().last_round(), 1);

  // A second cursor over the same record is where each control should land.
  ReplayCursor expected(main->flow().record());
  struct Case {
    const char* what;
    std::function<void()> press;
    std::function<void()> expect;
  };
  const std::vector<Case> cases = {
      {"Home", [&] { key(Qt::Key_Home); }, [&] { expected.to_start(); }},
      {"Right", [&] { key(Qt::Key_Right); }, [&] { expected.forward(); }},
      {"Right again", [&] { key(Qt::Key_Right); }, [&] { expected.forward(); }},
      {"Shift+Right", [&] { key(Qt::Key_Right, Qt::ShiftModifier); },
       [&] { expected.forward_turn(); }},
      {"Shift+Right again", [&] { key(Qt::Key_Right, Qt::ShiftModifier); },
       [&] { expected.forward_turn(); }},
      {"Left", [&] { key(Qt::Key_Left); }, [&] { expected.back(); }},
      {"Shift+Left", [&] { key(Qt::Key_Left, Qt::ShiftModifier); }, [&] { expected.back_turn(); }},
      {"End", [&] { key(Qt::Key_End); }, [&] { expected.to_end(); }},
      {"the start button", [&] { button("replay_start"); }, [&] { expected.to_start(); }},
      {"the forward button", [&] { button("replay_forward"); }, [&] { expected.forward(); }},
      {"the back button", [&] { button("replay_back"); }, [&] { expected.back(); }},
      {"the end button", [&] { button("replay_end"); }, [&] { expected.to_end(); }},
      {"by turn, then back",
       [&] {
         button("replay_unit");
         button("replay_back");
       },
       [&] { expected.back_turn(); }},
      {"by turn, back again", [&] { button("replay_back"); }, [&] { expected.back_turn(); }},
      {"by turn, forward", [&] { button("replay_forward"); }, [&] { expected.forward_turn(); }},
      {"by step again, forward",
       [&] {
         button("replay_unit");
         button("replay_forward");
       },
       [&] { expected.forward(); }},
      {"the slider to round 2", [&] { find<QSlider>(viewer(), "replay_slider")->setValue(2); },
       [&] { expected.to_round(2); }},
  };
  for (const Case& c : cases) {
    c.press();
    c.expect();
    EXPECT_EQ(cursor().at(), expected.at()) << c.what;
    EXPECT_EQ(cursor().match().state().round, expected.match().state().round) << c.what;
    EXPECT_EQ(
        find<QLabel>(viewer(), "replay_round")->text(),
        QStringLiteral("%1 из %2").arg(expected.match().state().round).arg(expected.last_round()))
        << c.what;
  }
  EXPECT_TRUE(viewer().by_turn() == false);

  // Space plays one moment per step time at 1×, twice as fast at 2×, and pauses.
  const int from = cursor().at();
  key(Qt::Key_Space);
  EXPECT_TRUE(viewer().playing());
  clock.advance(ui::ReplayScreen::STEP_SECONDS, 0.05);
  EXPECT_EQ(cursor().at(), from + 1);
  button("replay_speed");
  EXPECT_EQ(viewer().speed(), 2);
  clock.advance(ui::ReplayScreen::STEP_SECONDS, 0.05);
  EXPECT_EQ(cursor().at(), from + 3);
  key(Qt::Key_Space);
  EXPECT_FALSE(viewer().playing());
  clock.advance(5.0, 0.05);
  EXPECT_EQ(cursor().at(), from + 3);
  for (int s : {4, 8, 16, 1}) {
    button("replay_speed");
    EXPECT_EQ(viewer().speed(), s);
    EXPECT_EQ(find<QPushButton>(viewer(), "replay_speed")->text(), QStringLiteral("%1×").arg(s));
  }
  // The play button plays too; at the end it stops by itself.
  key(Qt::Key_End);
  button("replay_play");
  EXPECT_TRUE(viewer().playing());
  EXPECT_EQ(cursor().at(), 0);  // play at the end starts over
  key(Qt::Key_End);
  clock.advance(1.0, 0.05);
  EXPECT_FALSE(viewer().playing());

  // The fog as the match had it, and lifted.
  EXPECT_FALSE(viewer().fog_lifted());
  button("replay_fog");
  EXPECT_TRUE(viewer().fog_lifted());
  EXPECT_EQ(find<QPushButton>(viewer(), "replay_fog")->text(), "Вернуть туман");

  // The journal up to the moment: the map's line first at the start.
  key(Qt::Key_Home);
  ASSERT_EQ(viewer().journal_lines().size(), 1);
  EXPECT_TRUE(viewer().journal_lines()[0].contains(
      match_texts::map_code(main->flow().record().setup.seed)));

  // A computer's strike is ringed on the board while its moment shows, and only then.
  EXPECT_EQ(viewer().board().marked_from(), -1);
  int ringed = -1;
  for (int i = 0; i < cursor().size() && ringed < 0; ++i) {
    key(Qt::Key_Right);
    if (viewer().board().marked_from() >= 0) ringed = cursor().at();
  }
  ASSERT_GE(ringed, 0);
  const JournalEvent& strike = cursor().journal()[cursor().moment().logged - 1];
  ASSERT_EQ(strike.kind, JournalEvent::Kind::strike);
  EXPECT_EQ(viewer().board().marked_from(), strike.strike.from_id);
  EXPECT_EQ(viewer().board().marked_to(), strike.strike.to_id);
  key(Qt::Key_Home);
  EXPECT_EQ(viewer().board().marked_from(), -1);

  // A rating line that arrives while the viewer shows is there when Esc returns.
  main->modal().add_line("Рейтинг 1000 → 1016", false);
  key(Qt::Key_Escape);
  EXPECT_FALSE(viewer().isVisible());
  EXPECT_TRUE(modal_shown());
  EXPECT_EQ(modal_title(), title);
  EXPECT_EQ(main->modal().lines(), lines);
  auto* note = find<QWidget>(main->modal(), "modal_content")->findChild<QLabel*>("modal_note");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text(), "Рейтинг 1000 → 1016");
  EXPECT_TRUE(note->isVisible());
  EXPECT_EQ(main->flow().phase(), Phase::over);
}

TEST_F(ReplayScreenTest, TheMatchJustPlayedIsWatchedWhereItsBoardWasLeft) {
  struct Case {
    const char* what;
    QSize window;
    int notches;  // the wheel's, in the middle of the board's left half
    QPoint pan;   // a drag from the board's middle
    const char* shot;
  };
  for (const Case& c : std::vector<Case>{
           {"a desktop, zoomed in and panned",
            {1920, 1080},
            3,
            {-160, 90},
            "replay_camera_desktop.png"},
           {"a phone, zoomed in and panned", {412, 915}, 4, {60, -80}, "replay_camera_phone.png"},
           {"a tablet, panned only", {1024, 768}, 0, {120, 60}, nullptr},
           {"a laptop, left whole", {1280, 800}, 0, {0, 0}, nullptr},
       }) {
    SCOPED_TRACE(c.what);
    play_and_lose(c.window, [&c](Board& board) {
      if (c.notches) wheel(board, QPointF(board.width() / 4.0, board.height() / 2.0), c.notches);
      if (!c.pan.isNull()) drag(board, board.rect().center(), c.pan);
    });
    const BoardCamera left = game_board().camera();
    ASSERT_EQ(left.pinched, c.notches != 0);
    ASSERT_EQ(left.whole(game_board().state()->cells), c.notches == 0 && c.pan.isNull());
    click_modal("Смотреть партию");
    show_frame();
    Board& board = viewer().board();
    ASSERT_TRUE(board.isVisible());
    // The limits are the viewer's own, and the view is the game's.
    EXPECT_DOUBLE_EQ(board.fit_zoom(), fitted(board).zoom);
    if (left.whole(game_board().state()->cells)) {
      EXPECT_EQ(board.camera(), fitted(board));
    } else {
      ASSERT_DOUBLE_EQ(board.camera().clamp_zoom(left.zoom), left.zoom);
      EXPECT_TRUE(same_view(board, left.cam, left.zoom));
      EXPECT_EQ(board.pinched(), left.pinched);
    }
    if (c.shot) test_support::save_screenshot(*main, c.shot);

    // The fog lifts and comes back over the same view.
    const BoardCamera taken = board.camera();
    const QImage fogged = board.grab().toImage();
    button("replay_fog");
    show_frame();
    EXPECT_EQ(board.camera(), taken);
    EXPECT_NE(board.grab().toImage(), fogged);
    button("replay_fog");
    show_frame();
    EXPECT_EQ(board.grab().toImage(), fogged);

    // F shows the viewer's whole map; the game's board stays as the match left it.
    key(Qt::Key_F);
    show_frame();
    EXPECT_EQ(board.camera(), fitted(board));
    EXPECT_EQ(game_board().cam(), left.cam);
    EXPECT_EQ(game_board().zoom(), left.zoom);
    key(Qt::Key_Escape);
    EXPECT_TRUE(modal_shown());
    EXPECT_EQ(game_board().cam(), left.cam);
    EXPECT_EQ(game_board().zoom(), left.zoom);
  }
}

TEST_F(ReplayScreenTest, ASmallerWindowKeepsTheTakenViewWithinTheViewersOwnLimits) {
  // As close as the game lets a desktop come, a little off the map's middle.
  play_and_lose({1920, 1080}, [](Board& board) {
    wheel(board, QPointF(board.width() * 0.3, board.height() * 0.4), 40);
  });
  const double closest = game_board().zoom();
  ASSERT_DOUBLE_EQ(closest, game_board().camera().clamp_zoom(1e9));
  // A smaller window of the same kind: the game keeps its zoom, closer than the viewer can go.
  main->resize(1024, 768);
  show_frame();
  const BoardCamera left = game_board().camera();
  ASSERT_DOUBLE_EQ(left.zoom, closest);
  click_modal("Смотреть партию");
  show_frame();
  Board& board = viewer().board();
  const Hex::Bounds b = Hex::bounds(board.state()->cells);
  struct Step {
    const char* what;
    QSize window;  // the window the viewer is then shown in
    bool closer;   // whether the view before it is closer than this board lets it come
  };
  double before = left.zoom;
  for (const Step& s : {Step{"opened in the smaller window", {1024, 768}, true},
                        Step{"the window turned into a phone", {412, 915}, true},
                        Step{"and back to the desktop", {1920, 1080}, false}}) {
    SCOPED_TRACE(s.what);
    main->resize(s.window);
    show_frame();
    const BoardCamera here = fitted(board);
    EXPECT_DOUBLE_EQ(board.fit_zoom(), here.zoom);
    EXPECT_DOUBLE_EQ(board.zoom(), here.clamp_zoom(before));
    EXPECT_EQ(board.zoom() < before, s.closer);
    // The same middle, on the map.
    EXPECT_TRUE(same_view(board, left.cam, board.zoom()));
    EXPECT_GE(board.cam().x(), b.min_x);
    EXPECT_LE(board.cam().x(), b.max_x);
    EXPECT_GE(board.cam().y(), b.min_y);
    EXPECT_LE(board.cam().y(), b.max_y);
    EXPECT_GE(board.camera().cell_at(board.state()->cells, QRectF(board.rect()).center()), 0);
    if (s.window == QSize(412, 915))
      test_support::save_screenshot(*main, "replay_camera_clamped.png");
    before = board.zoom();
  }
}

TEST_F(ReplayScreenTest, TheHallsLineOpensTheKeptMatchAndEscGoesBackToTheHall) {
  // The game's board left zoomed in: the hall's match is shown whole all the same.
  play_and_lose({412, 915}, [](Board& board) { wheel(board, board.rect().center(), 4); });
  ASSERT_TRUE(game_board().pinched());
  flush();
  const QJsonArray kept = records::load_replays(main->files().replays_path());
  ASSERT_EQ(kept.size(), 1);
  click_modal("В меню");
  click(find<QPushButton>(menu(), "hall_btn"));
  ASSERT_NE(main->hall(), nullptr);
  settle();
  test_support::save_screenshot(*main, "hall_watch_line.png");
  click(find<QPushButton>(*main->hall(), "hall_watch"));
  ASSERT_TRUE(viewer().isVisible());
  EXPECT_EQ(viewer().message(), "");
  show_frame();
  EXPECT_EQ(viewer().board().camera(), fitted(viewer().board()));
  EXPECT_FALSE(viewer().board().pinched());
  EXPECT_EQ(cursor().at(), cursor().size() - 1);
  key(Qt::Key_Escape);
  EXPECT_FALSE(viewer().isVisible());
  EXPECT_TRUE(main->hall()->isVisible());
}

TEST_F(ReplayScreenTest, KeptRecordsThatCannotBeShownSayWhy) {
  play_and_lose();
  flush();
  const QJsonObject good = records::load_replays(main->files().replays_path())[0].toObject();
  QJsonObject foreign = good;
  foreign["engine"] = "0123456789abcdef";
  QJsonObject moved = good;  // lands elsewhere than it claims
  QString text = good["match"].toString();
  const qsizetype at = text.indexOf("\nat ");
  // The digest's last hex digit, another one.
  const qsizetype end = text.indexOf('\n', at + 1) - 1;
  text[end] = text[end] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
  moved["match"] = text;
  QJsonObject torn = good;
  torn["match"] = good["match"].toString().left(40);
  QJsonObject other_cells = good;
  // A decision on a cell the map does not have, right after the landing line.
  QString off_map = good["match"].toString();
  off_map.insert(off_map.indexOf('\n', at + 1) + 1, "t 0 99999\n");
  other_cells["match"] = off_map;
  struct Case {
    const char* what;
    QJsonObject entry;
    QString message;
  };
  for (const Case& c : std::vector<Case>{
           {"this engine's", good, ""},
           {"another engine's", foreign, ui::ReplayScreen::foreign_message()},
           {"one that lands elsewhere", moved, ui::ReplayScreen::damaged_message()},
           {"one cut short", torn, ui::ReplayScreen::damaged_message()},
           {"one naming a cell off the map", other_cells, ui::ReplayScreen::damaged_message()},
           {"no record at all", QJsonObject{{"n", 1}}, ui::ReplayScreen::damaged_message()},
       }) {
    main->modal().hide();
    main->watch_match(main->flow().record());
    viewer().open(c.entry);
    EXPECT_TRUE(viewer().isVisible()) << c.what;
    EXPECT_EQ(viewer().message(), c.message) << c.what;
    EXPECT_EQ(find<QLabel>(viewer(), "replay_message")->isVisible(), !c.message.isEmpty())
        << c.what;
    // Keys do nothing harmful on a message.
    for (int k : {Qt::Key_Space, Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End}) key(k);
    if (!c.message.isEmpty()) {
      settle();
      test_support::save_screenshot(*main, c.message == ui::ReplayScreen::foreign_message()
                                               ? "replay_foreign.png"
                                               : "replay_damaged.png");
    }
    key(Qt::Key_Escape);
    EXPECT_FALSE(viewer().isVisible()) << c.what;
  }
}

TEST_F(ReplayScreenTest, PhoneTabletAndDesktopArrangements) {
  play_and_lose();
  click_modal("Смотреть партию");
  key(Qt::Key_Home);
  for (int i = 0; i < 12; ++i) key(Qt::Key_Right);
  struct Size {
    QSize size;
    const char* file;
  };
  for (const Size& s :
       {Size{{412, 915}, "replay_phone.png"}, Size{{915, 412}, "replay_phone_side.png"},
        Size{{1024, 768}, "replay_tablet.png"}, Size{{1280, 800}, "replay_desktop.png"}}) {
    main->resize(s.size);
    settle();
    clock.frame(0.05);
    settle();
    EXPECT_EQ(viewer().geometry(), main->rect()) << s.file;
    // Every control stays inside the window.
    for (const char* name :
         {"replay_start", "replay_back", "replay_play", "replay_forward", "replay_end",
          "replay_unit", "replay_speed", "replay_fog", "replay_close"}) {
      QPushButton* b = find<QPushButton>(viewer(), name);
      const QRect r(b->mapTo(&viewer(), QPoint(0, 0)), b->size());
      EXPECT_TRUE(viewer().rect().contains(r)) << s.file << " " << name;
    }
    test_support::save_screenshot(*main, s.file);
  }
}

}  // namespace
