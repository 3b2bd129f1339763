// Watching a finished match again through the real window: every key and button of the viewer
// on a real match, the way back to the result dialog and to the hall just as they were, the
// kept records that cannot be shown, and the viewer at phone, tablet and desktop sizes.
#include "ui/replay_screen.h"

#include <QLabel>
#include <QSlider>
#include <QTest>
#include <functional>

#include "records/replays.h"
#include "support/artifacts.h"
#include "support/find_widget.h"
#include "ui/board.h"
#include "ui/hall.h"
#include "ui/main_fixture.h"

using test_support::find;

namespace {

class ReplayScreenTest : public ui_test::MainFixture {
 protected:
  // A real match of a few rounds, under fog, that the player gives up.
  void play_and_lose() {
    start();
    main->config.fog = true;
    start_new_match();
    for (int i = 0; i < 4000 && main->flow().view().state->round < 4; ++i) {
      if (main->flow().view().human_on_turn) press(Qt::Key_Return);
      clock.frame(0.05);
    }
    main->open_pause();
    click_modal("Сдаться");
    ASSERT_EQ(main->flow().phase(), Phase::over);
  }
  ui::ReplayScreen& viewer() { return *main->replay_screen(); }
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

TEST_F(ReplayScreenTest, TheHallsLineOpensTheKeptMatchAndEscGoesBackToTheHall) {
  play_and_lose();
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
