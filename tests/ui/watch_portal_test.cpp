// Matches the portal keeps, watched again from the hall: a day's attempt from the board of a
// closed day (reached with the control between the days), a reported match by its link, today's
// board saying when its matches open, and the records that cannot be shown saying why.
#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include "app/daily_play.h"
#include "rules/proof.h"
#include "support/artifacts.h"
#include "support/find_widget.h"
#include "ui/daily_link.h"
#include "ui/game_screen.h"
#include "ui/hall.h"
#include "ui/online_fixture.h"
#include "ui/replay_screen.h"

using test_support::find;
using test_support::RealPortal;
using test_support::StandIn;

namespace {

// Monday 2026-01-05, 10:00 UTC: the week's smallest map, the player first to move.
constexpr double MONDAY_TEN = 1767571200.0 + 10 * 3600;
constexpr double DAY = 86400;

using Cells = std::vector<std::pair<int, int>>;
Cells cells_of(const MatchState& s) {
  Cells out;
  for (const Cell& c : s.cells) out.emplace_back(c.owner, c.dice);
  return out;
}

class WatchPortal : public ui_test::OnlineFixture {
 protected:
  MatchFlow& flow() { return main->flow(); }
  ui::DailyLink& daily() { return main->daily(); }
  ui::Hall& hall() { return *main->hall(); }
  QPushButton* daily_btn() { return find<QPushButton>(menu(), "daily_btn"); }
  bool answered() {
    return test_support::wait_for([this] { return !daily().waiting(); });
  }
  bool day_told() {
    return test_support::wait_for([this] { return !daily().read_client().busy(); });
  }
  bool board_came() {
    const bool came = test_support::wait_for([this] { return hall().job().isEmpty(); });
    settle();
    return came;
  }
  bool record_came() {
    const bool came = test_support::wait_for([this] { return !hall().fetching(); });
    settle();
    return came;
  }
  QList<QPushButton*> watch_buttons() { return hall().findChildren<QPushButton*>("hall_watch"); }
  QLabel* day_note() { return find<QLabel>(hall(), "hall_day_note"); }
  QString day_label() { return find<QLabel>(hall(), "hall_day")->text(); }
  ui::ReplayScreen* viewer() { return main->replay_screen(); }
  bool viewer_shown() { return viewer() && viewer()->isVisible(); }

  // The day's attempt from the menu: one sure strike, then a surrender, answered.
  Cells play_the_day() {
    click(daily_btn());
    EXPECT_TRUE(answered());
    settle();
    EXPECT_TRUE(flow().daily());
    const MatchState& s = *flow().view().state;
    std::optional<AttackOption> best;
    for (const AttackOption& o : Sim::list_attacks(s, s.turn))
      if (!best || o.ad - o.dd > best->ad - best->dd) best = o;
    if (best) {
      for (const int cell : {best->from, best->to}) {
        flow().act(HumanAction::tap(cell));
        EXPECT_TRUE(answered());
        settle();
      }
    }
    press(Qt::Key_Escape);
    click_modal("Сдаться");
    EXPECT_TRUE(answered());
    settle();
    EXPECT_EQ(flow().phase(), Phase::over);
    return cells_of(*flow().view().state);
  }

  void look(QSize size, const QString& name) {
    main->resize(size);
    settle();
    test_support::save_screenshot(*main, name);
  }
};

TEST_F(WatchPortal, AClosedDaysAttemptAndAReportedMatchOpenWhereTheyEnded) {
  RealPortal server;
  ASSERT_TRUE(server.start()) << server.errors();
  server.set_time(MONDAY_TEN);
  start_on_gate({412, 915});
  claim("Вера", server.base());
  ASSERT_TRUE(wait_for_portal());
  ASSERT_TRUE(day_told());

  // A match of the device's own, given up and reported with its proof.
  lose_a_match();
  const Cells match_end = cells_of(*flow().view().state);
  const int match_round = flow().view().state->round;
  ASSERT_TRUE(wait_for_portal());
  click_modal("В меню");

  // The portal links it.
  httplib::Client direct("127.0.0.2", QUrl(server.base()).port());
  const auto history = direct.Get(
      "/api/history?period=all", {{"Authorization", "Bearer " + main->player.token.toStdString()}});
  ASSERT_TRUE(history);
  QString match_id;
  for (const QJsonValue& m : QJsonDocument::fromJson(QByteArray::fromStdString(history->body))
                                 .object()
                                 .value("matches")
                                 .toArray())
    if (m.toObject().value("replay_id").isString())
      match_id = m.toObject().value("replay_id").toString();
  ASSERT_TRUE(portal::replay_id_valid(match_id)) << history->body;

  // The day's attempt, played to its end.
  ASSERT_TRUE(day_told());
  const Cells day_end = play_the_day();
  const int day_round = flow().view().state->round;
  click_modal("В меню");

  // Today's board: the line is there, its match is not open yet, and the board says so.
  ASSERT_TRUE(day_told());
  click(daily_btn());
  ASSERT_TRUE(board_came());
  ASSERT_EQ(hall().scope(), "daily");
  ASSERT_EQ(hall().list_lines().size(), 1);
  EXPECT_TRUE(hall().list_lines()[0].startsWith("1. Вера · поражение, раунд "));
  EXPECT_TRUE(watch_buttons().isEmpty());
  EXPECT_TRUE(day_note()->isVisible());
  EXPECT_EQ(day_note()->text(), ui::Hall::records_later_text());
  EXPECT_EQ(day_label(), "Сегодня, 5 января");
  EXPECT_FALSE(find<QPushButton>(hall(), "hall_day_forward")->isEnabled());
  EXPECT_TRUE(find<QPushButton>(hall(), "hall_day_back")->isEnabled());
  look({412, 915}, "watch_day_open_412x915.png");
  look({1107, 776}, "watch_day_open_1107x776.png");
  main->resize(412, 915);
  settle();

  // The reported match by its link: public at once, and it lands where the game ended it.
  hall().watch_portal(match_id);
  ASSERT_TRUE(record_came());
  ASSERT_TRUE(viewer_shown());
  EXPECT_EQ(viewer()->message(), "");
  ASSERT_NE(viewer()->cursor(), nullptr);
  EXPECT_EQ(viewer()->cursor()->at(), viewer()->cursor()->size() - 1);
  EXPECT_EQ(cells_of(viewer()->cursor()->final_state()), match_end);
  EXPECT_EQ(viewer()->turn_text(), QStringLiteral("Конец партии · раунд %1").arg(match_round));
  press(Qt::Key_Escape);
  EXPECT_FALSE(viewer_shown());
  EXPECT_TRUE(hall().isVisible());

  // Two days on, Monday's board is closed. Today's and yesterday's are reached first.
  server.set_time(MONDAY_TEN + 2 * DAY);
  click(find<QPushButton>(hall(), "hall_close"));
  click(find<QPushButton>(menu(), "hall_btn"));
  ASSERT_TRUE(board_came());
  EXPECT_EQ(day_label(), "Сегодня, 7 января");
  EXPECT_EQ(hall().list_lines(), QStringList{"Сегодня карту дня ещё никто не сыграл."});
  EXPECT_FALSE(day_note()->isVisible());
  click(find<QPushButton>(hall(), "hall_day_back"));
  ASSERT_TRUE(board_came());
  EXPECT_EQ(day_label(), "Вчера, 6 января");
  EXPECT_EQ(hall().list_lines(), QStringList{"В этот день карту дня никто не сыграл."});
  EXPECT_TRUE(find<QPushButton>(hall(), "hall_day_forward")->isEnabled());
  click(find<QPushButton>(hall(), "hall_day_back"));
  ASSERT_TRUE(board_came());
  EXPECT_EQ(day_label(), "5 января");
  EXPECT_EQ(hall().day_shown(), *daily_parse_date("2026-01-05"));
  EXPECT_TRUE(find<QLabel>(hall(), "hall_summary")->text().contains("доска закрыта"));
  const QStringList monday = hall().list_lines();
  ASSERT_EQ(monday.size(), 1);
  EXPECT_EQ(monday[0], QStringLiteral("1. Вера · поражение, раунд %1").arg(day_round));
  EXPECT_FALSE(day_note()->isVisible());
  ASSERT_EQ(watch_buttons().size(), 1);
  QPushButton* watch = watch_buttons()[0];
  EXPECT_EQ(watch->text(), "Смотреть партию");
  look({412, 915}, "watch_day_closed_412x915.png");
  look({1107, 776}, "watch_day_closed_1107x776.png");
  main->resize(412, 915);
  settle();

  // "Смотреть партию": the button says it loads, then the viewer stands at the attempt's end.
  click(watch);
  EXPECT_EQ(watch->text(), "Загружаю…");
  EXPECT_FALSE(watch->isEnabled());
  ASSERT_TRUE(record_came());
  ASSERT_TRUE(viewer_shown());
  EXPECT_EQ(viewer()->message(), "");
  ASSERT_NE(viewer()->cursor(), nullptr);
  EXPECT_EQ(viewer()->cursor()->at(), viewer()->cursor()->size() - 1);
  EXPECT_EQ(cells_of(viewer()->cursor()->final_state()), day_end);
  EXPECT_EQ(viewer()->cursor()->record().setup, daily_setup(*daily_parse_date("2026-01-05")));
  EXPECT_EQ(viewer()->turn_text(), QStringLiteral("Конец партии · раунд %1").arg(day_round));
  // The strike is in its journal, its dice drawn from the portal's draws.
  ASSERT_GE(viewer()->cursor()->journal().size(), 2u);
  EXPECT_EQ(viewer()->cursor()->journal()[1].kind, JournalEvent::Kind::strike);
  EXPECT_EQ(viewer()->cursor()->moment().logged, viewer()->cursor()->journal().size());
  EXPECT_GE(viewer()->journal_lines().size(), 2);
  // Back to its start and forward again over the portal's draws.
  press(Qt::Key_Home);
  EXPECT_EQ(viewer()->cursor()->at(), 0);
  press(Qt::Key_End);
  EXPECT_EQ(cells_of(viewer()->cursor()->match().state()), day_end);
  // A frame for the board to fit the map, as the window would draw it.
  clock.frame(1.0 / 60);
  settle();
  test_support::save_screenshot(*main, "watch_day_viewer_412x915.png");

  // Esc: the hall as it was, on Monday's board, the button ready again.
  press(Qt::Key_Escape);
  EXPECT_FALSE(viewer_shown());
  ASSERT_TRUE(hall().isVisible());
  EXPECT_EQ(hall().list_lines(), monday);
  EXPECT_EQ(day_label(), "5 января");
  EXPECT_EQ(watch->text(), "Смотреть партию");
  EXPECT_TRUE(watch->isEnabled());
  EXPECT_TRUE(hall().hasFocus());

  // Forward twice: today's board again, and no further.
  click(find<QPushButton>(hall(), "hall_day_forward"));
  ASSERT_TRUE(board_came());
  click(find<QPushButton>(hall(), "hall_day_forward"));
  ASSERT_TRUE(board_came());
  EXPECT_EQ(day_label(), "Сегодня, 7 января");
  EXPECT_FALSE(find<QPushButton>(hall(), "hall_day_forward")->isEnabled());
}

// What the line's button says, or the viewer, for each reply a record can come back as; the
// hall stays as it was through all of them, and nothing crashes.
TEST_F(WatchPortal, ARecordThatCannotBeShownSaysWhy) {
  StandIn stand;
  start_claimed(stand.base());
  click(find<QPushButton>(menu(), "hall_btn"));
  click(find<QPushButton>(hall(), "hall_scope_daily"));
  ASSERT_TRUE(board_came());
  // A closed board with one linked line, as a portal sends it.
  portal::DailyBoard board;
  board.day = *daily_parse_date("2026-01-05");
  board.final = true;
  board.lines.push_back({1, "Вера", "loss", 1, 1, "Q2xvc2VkQm9hcmRMaW5lXw"});
  board.lines.push_back({2, "Лена", "unfinished", 0, 0, ""});
  hall().show_daily(board);
  settle();
  const QStringList lines = hall().list_lines();
  ASSERT_EQ(watch_buttons().size(), 1);
  QPushButton* watch = watch_buttons()[0];
  QLabel* note = watch->parentWidget()->findChild<QLabel*>("hall_watch_note");
  ASSERT_NE(note, nullptr);

  // A surrender at once: over in the first round, on any map where the human moves first.
  const std::string give_up =
      encode_decisions({{RecordedAction::Kind::act, HumanAction::surrender(), 0}});
  const QJsonObject match{{"kind", "match"},
                          {"name", "Вера"},
                          {"result", "loss"},
                          {"round", 1},
                          {"seed", "31337"},
                          {"engine", ENGINE_SIGNATURE},
                          {"format", PROOF_FORMAT},
                          {"setup", QJsonObject{{"size", "S"},
                                                {"colours", 2},
                                                {"level", "easy"},
                                                {"character", "firm"},
                                                {"fog", false},
                                                {"symmetry", false},
                                                {"first_turn", 0}}},
                          {"decisions", QString::fromStdString(give_up)}};
  const MatchSetup monday = daily_setup(board.day);
  QJsonObject day = match;
  day["kind"] = "daily";
  day["date"] = "2026-01-05";
  day["seed"] = QString::number(monday.seed);
  day["setup"] =
      QJsonObject{{"size", "S"},  {"colours", 2},     {"level", "easy"}, {"character", "rash"},
                  {"fog", false}, {"symmetry", true}, {"first_turn", 0}};
  day["draws"] = QJsonArray{};
  const auto with = [](QJsonObject o, const QJsonObject& changes) {
    for (auto it = changes.begin(); it != changes.end(); ++it) o.insert(it.key(), it.value());
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
  };

  struct Case {
    const char* what;
    int status;
    QByteArray body;
    QString note;    // under the button; "" when the viewer opens
    QString viewer;  // the viewer's message; "" for the match itself
    StandIn::Mode mode = StandIn::Mode::reply;
  };
  const Case cases[] = {
      {"hidden, or erased", 404, R"({"error":"Такой записи нет"})",
       "Этой партии на портале больше нет: её запись скрыта.", ""},
      {"another engine", 200,
       R"({"kind":"match","engine":"0000000000000000","setup":"?","decisions":7})", "",
       ui::ReplayScreen::foreign_message()},
      {"garbled", 200, "<html>portal</html>",
       "Портал прислал запись этой партии, которую не прочесть.", ""},
      {"a record cut short", 200, with(match, {}).left(40),
       "Портал прислал запись этой партии, которую не прочесть.", ""},
      {"busy", 503, R"({"error":"Портал сейчас занят, попробуйте чуть позже"})",
       "Портал сейчас занят, попробуйте чуть позже", ""},
      {"the match itself", 200, with(match, {}), "", ""},
      {"another round than its own", 200, with(match, {{"round", 4}}), "",
       ui::ReplayScreen::damaged_message()},
      {"a win it never was", 200, with(match, {{"result", "win"}}), "",
       ui::ReplayScreen::damaged_message()},
      {"a cell off the map", 200,
       with(match,
            {{"decisions", QString::fromStdString(encode_decisions(
                               {{RecordedAction::Kind::act, HumanAction::tap(9999), 0},
                                {RecordedAction::Kind::act, HumanAction::surrender(), 0}}))}}),
       "", ui::ReplayScreen::damaged_message()},
      {"a day's attempt on its draws", 200, with(day, {}), "", ""},
      {"a day's attempt with a draw too many", 200, with(day, {{"draws", QJsonArray{7}}}), "",
       ui::ReplayScreen::damaged_message()},
      {"silence", 0, {}, "Портал не ответил.", "", StandIn::Mode::silent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.mode == StandIn::Mode::reply)
      stand.answer(c.status, c.body);
    else
      stand.set_mode(c.mode);
    click(watch);
    if (c.mode == StandIn::Mode::silent) {
      ASSERT_TRUE(test_support::wait_for([&] { return stand.connections() > 0; }));
      EXPECT_TRUE(hall().fetching());
      clock.advance(portal::RECORD_REQUEST_SECONDS);
    }
    ASSERT_TRUE(record_came());
    EXPECT_EQ(stand.seen().last().target, "/api/replays/Q2xvc2VkQm9hcmRMaW5lXw");
    EXPECT_FALSE(stand.seen().last().headers.contains("authorization"));
    EXPECT_EQ(watch->text(), "Смотреть партию");
    EXPECT_TRUE(watch->isEnabled());
    if (!c.note.isEmpty()) {
      EXPECT_FALSE(viewer_shown());
      EXPECT_TRUE(note->isVisible());
      EXPECT_EQ(note->text(), c.note);
    } else {
      ASSERT_TRUE(viewer_shown());
      EXPECT_FALSE(note->isVisible());
      EXPECT_EQ(viewer()->message(), c.viewer);
      if (c.viewer.isEmpty()) {
        ASSERT_NE(viewer()->cursor(), nullptr);
        EXPECT_EQ(viewer()->turn_text(), "Конец партии · раунд 1");
      }
      press(Qt::Key_Escape);
      EXPECT_FALSE(viewer_shown());
    }
    EXPECT_TRUE(hall().isVisible());
    EXPECT_EQ(hall().list_lines(), lines);
  }
  test_support::save_screenshot(*main, "watch_record_unanswered_412x915.png");
}

}  // namespace
