// The map of the day through the real window and the real portal: the menu's button and its
// line, an attempt started and struck in, the game torn down mid-turn without a word and opened
// again over the same data, the attempt continued where the portal has it, its end with the
// place on the day's board, the board in the hall; and the button's answers when it cannot
// start.
#include <httplib.h>
#include <signal.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSaveFile>
#include <QTcpServer>
#include <QUrl>

#include "app/daily_play.h"
#include "rules/ai.h"
#include "rules/hex.h"
#include "support/artifacts.h"
#include "support/find_widget.h"
#include "ui/board.h"
#include "ui/daily_link.h"
#include "ui/game_screen.h"
#include "ui/hall.h"
#include "ui/online_fixture.h"

using test_support::find;
using test_support::RealPortal;
using test_support::StandIn;

namespace {

// Monday 2026-01-05, 10:00 UTC: the week's smallest map, the player first to move.
constexpr double MONDAY_TEN = 1767571200.0 + 10 * 3600;

class DailyPath : public ui_test::OnlineFixture {
 protected:
  MatchFlow& flow() { return main->flow(); }
  ui::DailyLink& daily() { return main->daily(); }
  Board& board() { return main->game_screen().board(); }
  QPushButton* daily_btn() { return find<QPushButton>(menu(), "daily_btn"); }
  QString daily_line() { return find<QLabel>(menu(), "daily_line")->text(); }

  bool answered() {
    return test_support::wait_for([this] { return !daily().waiting(); });
  }
  bool day_told() {
    return test_support::wait_for([this] { return !daily().read_client().busy(); });
  }

  QPoint on_board(int id) {
    const Cell& c = flow().view().state->cells[id];
    const Hex::Point w = Hex::center(c.q, c.r);
    const Board& b = board();
    return QPointF((w.x - b.cam().x()) * b.zoom() + b.width() / 2.0,
                   (w.y - b.cam().y()) * b.zoom() + b.height() / 2.0)
        .toPoint();
  }
  void tap_cell(int id) {
    QTest::mouseClick(&board(), Qt::LeftButton, Qt::NoModifier, on_board(id));
    settle();
    ASSERT_TRUE(answered());
    settle();
  }
  std::optional<AttackOption> sure_strike() {
    // The likeliest strike there is; whatever its outcome, the striking cell keeps one die.
    const MatchState& s = *flow().view().state;
    std::optional<AttackOption> best;
    for (const AttackOption& o : Sim::list_attacks(s, s.turn))
      if (!best || o.ad - o.dd > best->ad - best->dd) best = o;
    return best;
  }
  // A strike from the board: both taps sent, answered and carried out.
  void strike(const AttackOption& o) {
    tap_cell(o.from);
    ASSERT_EQ(flow().view().selection, o.from);
    tap_cell(o.to);
    EXPECT_EQ(flow().view().state->cells[o.from].dice, 1) << "the strike did not happen";
  }
  void end_button() {
    click(find<QPushButton>(main->game_screen(), "end_btn"));
    ASSERT_TRUE(answered());
    settle();
  }
  // The computers' turns on the clock until the human decides again (or the end).
  void computers_move() {
    for (int i = 0; i < 100000 && flow().phase() == Phase::ai && !modal_shown(); ++i)
      clock.frame(1.0 / 60);
    settle();
  }

  struct Board_ {
    std::vector<std::pair<int, int>> cells;
    int round = 0;
    bool operator==(const Board_&) const = default;
  };
  Board_ snapshot() {
    Board_ b;
    for (const Cell& c : flow().view().state->cells) b.cells.emplace_back(c.owner, c.dice);
    b.round = flow().view().state->round;
    return b;
  }

  QByteArray mark_text() {
    flush();
    QFile f(dir.path() + "/" + daily::MARK_FILE);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  // The menu's daily block seen whole at a size, with its screenshot.
  void look_at_menu(QSize size, const QString& tag) {
    main->resize(size);
    settle();
    menu().ensureWidgetVisible(find<QWidget>(menu(), "daily_block"), 0, 8);
    settle();
    EXPECT_TRUE(ui_test::wholly_shown(daily_btn(), main.get())) << tag.toStdString();
    EXPECT_TRUE(ui_test::wholly_shown(find<QLabel>(menu(), "daily_line"), main.get()))
        << tag.toStdString();
    test_support::save_screenshot(*main, "daily_menu_" + tag + ".png");
  }
};

TEST_F(DailyPath, StartStrikeTornDownMidTurnContinueEndPlaceAndBoard) {
  RealPortal server;
  ASSERT_TRUE(server.start()) << server.errors();
  server.set_time(MONDAY_TEN);

  start_on_gate({412, 915});
  claim("Вера", server.base());
  ASSERT_TRUE(wait_for_portal());
  ASSERT_FALSE(menu().isHidden());
  ASSERT_TRUE(day_told());
  EXPECT_EQ(daily_btn()->text(), "Карта дня");
  EXPECT_TRUE(daily_btn()->isEnabled());
  EXPECT_EQ(daily_line(),
            "Понедельник · карта S · 2 цвета · лёгкая сложность · симметрия\nновая карта через "
            "14 ч 0 мин");
  // A minute later the line has moved on, before and after the portal is asked again.
  server.advance(60);
  clock.advance(60);
  EXPECT_TRUE(daily_line().endsWith("новая карта через 13 ч 59 мин")) << daily_line().toStdString();
  ASSERT_TRUE(day_told());
  EXPECT_TRUE(daily_line().endsWith("новая карта через 13 ч 59 мин")) << daily_line().toStdString();
  for (const auto& [size, tag] : {std::pair{QSize(412, 915), QString("412x915")},
                                  {QSize(915, 412), QString("915x412")},
                                  {QSize(360, 740), QString("360x740")},
                                  {QSize(1107, 776), QString("1107x776")}})
    look_at_menu(size, tag);
  main->resize(412, 915);
  settle();

  // The menu's own level is not the day's.
  click(find<QPushButton>(menu(), "level_hard"));
  // The attempt begins: the map of the day, played through the portal.
  click(daily_btn());
  ASSERT_TRUE(answered());
  settle();
  ASSERT_TRUE(flow().daily());
  ASSERT_EQ(flow().phase(), Phase::play);
  const QString attempt = daily().attempt_id();
  ASSERT_FALSE(attempt.isEmpty());
  EXPECT_TRUE(mark_text().contains(attempt.toUtf8()));
  EXPECT_EQ(flow().view().state->setup.seed, daily_setup(daily_day_of(MONDAY_TEN)).seed);
  // A frame for the board to fit the new map, as the window would draw it.
  clock.frame(1.0 / 60);
  settle();
  // The journal names the map, as it does for any map.
  ASSERT_FALSE(flow().view().log_lines.isEmpty());
  EXPECT_TRUE(flow().view().log_lines.last().contains(
      match_texts::map_code(daily_setup(daily_day_of(MONDAY_TEN)).seed)))
      << flow().view().log_lines.last().toStdString();

  const std::optional<AttackOption> first = sure_strike();
  ASSERT_TRUE(first);
  strike(*first);
  clock.advance(0.5);
  settle();
  test_support::save_screenshot(*main, "daily_struck_412x915.png");
  end_button();  // on to the points
  end_button();  // the turn ends: the computer's turn comes with the answer's draws
  computers_move();
  ASSERT_EQ(flow().phase(), Phase::play);

  // Mid-turn: one more strike, and the game goes without saving anything more.
  if (const auto again = sure_strike()) strike(*again);
  const Board_ before = snapshot();
  const int step = daily().step();
  EXPECT_GE(step, 4);
  EXPECT_TRUE(mark_text().contains(QStringLiteral("\"step\":%1").arg(step).toUtf8()));
  main.reset();

  // Opened again over the same data: the menu offers to continue, and the same attempt goes on
  // where it was, on the same dice.
  start({412, 915});
  ASSERT_TRUE(day_told());
  EXPECT_EQ(daily_btn()->text(), "Продолжить карту дня");
  click(daily_btn());
  ASSERT_TRUE(answered());
  settle();
  ASSERT_TRUE(flow().daily());
  EXPECT_EQ(daily().attempt_id(), attempt);
  EXPECT_EQ(daily().step(), step);
  EXPECT_EQ(snapshot(), before);

  // "В меню" from the pause only leaves the attempt; the button comes back to it.
  press(Qt::Key_Escape);
  click_modal("В меню");
  ASSERT_EQ(main->phase(), Phase::menu);
  ASSERT_TRUE(day_told());
  EXPECT_EQ(daily_btn()->text(), "Продолжить карту дня");
  click(daily_btn());
  ASSERT_TRUE(answered());
  settle();
  EXPECT_EQ(daily().attempt_id(), attempt);
  EXPECT_EQ(snapshot(), before);

  // The end: a surrender, sent and answered; the place on the day's board in the dialog.
  press(Qt::Key_Escape);
  click_modal("Сдаться");
  ASSERT_TRUE(answered());
  settle();
  ASSERT_EQ(flow().phase(), Phase::over);
  EXPECT_TRUE(main->modal().lines().contains("Место на доске дня: 1."))
      << main->modal().lines().join(" | ").toStdString();
  EXPECT_EQ(modal_button("Смотреть партию"), nullptr);
  test_support::save_screenshot(*main, "daily_result_412x915.png");
  EXPECT_TRUE(mark_text().isEmpty());
  // Counted here once, at the day's level, whatever the menu's level says.
  ASSERT_EQ(main->hall_entries.size(), 1);
  EXPECT_EQ(main->config.level, "hard");
  EXPECT_EQ(main->hall_entries[0].toObject().value("level").toString(), "easy");

  // Reported once: the portal rated the attempt it played; the game sent no report of its own.
  httplib::Client direct("127.0.0.2", QUrl(server.base()).port());
  const auto history = direct.Get(
      "/api/history?period=all", {{"Authorization", "Bearer " + main->player.token.toStdString()}});
  ASSERT_TRUE(history);
  const QJsonArray matches = QJsonDocument::fromJson(QByteArray::fromStdString(history->body))
                                 .object()
                                 .value("matches")
                                 .toArray();
  ASSERT_EQ(matches.size(), 1) << history->body;
  EXPECT_EQ(matches[0].toObject().value("result").toString(), "loss");

  // "Та же карта": the day's map again, as practice, with dice of this device's own.
  click_modal("Та же карта");
  ASSERT_FALSE(flow().daily());
  ASSERT_TRUE(flow().view().state);
  EXPECT_EQ(flow().view().state->setup.seed, daily_setup(daily_day_of(MONDAY_TEN)).seed);
  EXPECT_TRUE(flow().view().state->setup.play_seed.has_value());
  EXPECT_FALSE(daily().waiting());
  press(Qt::Key_Escape);
  click_modal("В меню");

  // The menu tells the day as played, and its button opens the day's board in the hall.
  ASSERT_TRUE(day_told());
  EXPECT_EQ(daily_btn()->text(), "Доска дня");
  EXPECT_TRUE(daily_line().startsWith("Сыграно: поражение · ")) << daily_line().toStdString();
  EXPECT_TRUE(daily_line().contains(" · место 1 · серия 1\nновая карта через 13 ч 5"))
      << daily_line().toStdString();
  click(daily_btn());
  ui::Hall& hall = *main->hall();
  ASSERT_TRUE(test_support::wait_for([&] { return hall.job().isEmpty(); }));
  settle();
  EXPECT_EQ(hall.scope(), "daily");
  EXPECT_TRUE(find<QPushButton>(hall, "hall_scope_daily")->isChecked());
  EXPECT_FALSE(find<QPushButton>(hall, "hall_scope_local")->isChecked());
  EXPECT_FALSE(find<QPushButton>(hall, "hall_scope_global")->isChecked());
  ASSERT_EQ(hall.list_lines().size(), 1);
  EXPECT_TRUE(hall.list_lines()[0].startsWith("1. Вера · поражение, раунд "))
      << hall.list_lines()[0].toStdString();
  EXPECT_TRUE(find<QLabel>(hall, "hall_summary")->text().contains("Ваше место: 1, серия 1."))
      << find<QLabel>(hall, "hall_summary")->text().toStdString();
  test_support::save_screenshot(*main, "daily_hall_412x915.png");
  main->resize(1107, 776);
  settle();
  test_support::save_screenshot(*main, "daily_hall_1107x776.png");
  // Back to the device's own view: one scope chosen, the curve and the note again.
  click(find<QPushButton>(hall, "hall_scope_local"));
  EXPECT_EQ(hall.scope(), "local");
  EXPECT_FALSE(find<QPushButton>(hall, "hall_scope_daily")->isChecked());
  EXPECT_TRUE(find<QWidget>(hall, "hall_note")->isVisible());
}

// The child's half of the test below: a game process of its own that plays the day's attempt
// to the middle of a turn, tells where it stands in a file and waits to be killed.
TEST_F(DailyPath, ChildGameToBeKilled) {
  const QString data = qEnvironmentVariable("TARVEL_DAILY_CHILD");
  if (data.isEmpty()) GTEST_SKIP() << "the game the next test starts and kills";
  main = std::make_unique<ui::Main>(
      clock, ui::Main::Setup{data, std::make_unique<ui_test::RecordingVoice>(&played),
                             [this] { return fresh; }});
  main->resize(412, 915);
  main->show();
  settle();
  ASSERT_TRUE(day_told());
  click(daily_btn());
  ASSERT_TRUE(answered());
  settle();
  ASSERT_EQ(flow().phase(), Phase::play);
  const std::optional<AttackOption> first = sure_strike();
  ASSERT_TRUE(first);
  strike(*first);
  end_button();
  end_button();
  computers_move();
  ASSERT_EQ(flow().phase(), Phase::play);
  if (const auto again = sure_strike()) strike(*again);
  flush();
  QJsonArray cells;
  for (const auto& [owner, dice] : snapshot().cells) cells.append(QJsonArray{owner, dice});
  QSaveFile out(data + "/child.json");
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(QJsonDocument(QJsonObject{{"attempt", daily().attempt_id()},
                                      {"step", daily().step()},
                                      {"round", snapshot().round},
                                      {"cells", cells}})
                .toJson());
  ASSERT_TRUE(out.commit());
  // Nothing more happens here: the other side kills this process.
  QEventLoop().exec();
}

// A game process killed mid-turn (SIGKILL, nothing written on the way out): the next one goes
// on with the same attempt on the same dice, and the attempt is reported once.
TEST_F(DailyPath, AGameKilledMidTurnGoesOnWhereThePortalHasIt) {
  if (!qEnvironmentVariable("TARVEL_DAILY_CHILD").isEmpty()) GTEST_SKIP() << "the child";
  RealPortal server;
  ASSERT_TRUE(server.start()) << server.errors();
  server.set_time(MONDAY_TEN);
  start_on_gate({412, 915});
  claim("Вера", server.base());
  ASSERT_TRUE(wait_for_portal());
  ASSERT_FALSE(main->player.token.isEmpty());
  main.reset();
  settle();

  QProcess child;
  child.setProgram(QCoreApplication::applicationFilePath());
  child.setArguments({"--gtest_filter=DailyPath.ChildGameToBeKilled"});
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("TARVEL_DAILY_CHILD", dir.path());
  env.insert("QT_QPA_PLATFORM", "offscreen");
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start();
  ASSERT_TRUE(child.waitForStarted());
  const QString told = dir.path() + "/child.json";
  ASSERT_TRUE(test_support::wait_for(
      [&] { return QFile::exists(told) || child.state() == QProcess::NotRunning; }, 180000));
  ASSERT_TRUE(QFile::exists(told)) << child.readAll().toStdString();
  ASSERT_EQ(::kill(pid_t(child.processId()), SIGKILL), 0);
  ASSERT_TRUE(child.waitForFinished());
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
  QFile f(told);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QJsonObject where = QJsonDocument::fromJson(f.readAll()).object();

  start({412, 915});
  ASSERT_TRUE(day_told());
  EXPECT_EQ(daily_btn()->text(), "Продолжить карту дня");
  click(daily_btn());
  ASSERT_TRUE(answered());
  settle();
  ASSERT_TRUE(flow().daily());
  EXPECT_EQ(daily().attempt_id(), where.value("attempt").toString());
  EXPECT_EQ(daily().step(), where.value("step").toInt());
  const Board_ now = snapshot();
  EXPECT_EQ(now.round, where.value("round").toInt());
  const QJsonArray cells = where.value("cells").toArray();
  ASSERT_EQ(qsizetype(now.cells.size()), cells.size());
  for (qsizetype i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(now.cells[std::size_t(i)].first, cells[i].toArray()[0].toInt()) << i;
    EXPECT_EQ(now.cells[std::size_t(i)].second, cells[i].toArray()[1].toInt()) << i;
  }

  press(Qt::Key_Escape);
  click_modal("Сдаться");
  ASSERT_TRUE(answered());
  settle();
  ASSERT_EQ(flow().phase(), Phase::over);
  EXPECT_TRUE(main->modal().lines().contains("Место на доске дня: 1."));
  httplib::Client direct("127.0.0.2", QUrl(server.base()).port());
  const auto history = direct.Get(
      "/api/history?period=all", {{"Authorization", "Bearer " + main->player.token.toStdString()}});
  ASSERT_TRUE(history);
  EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(history->body))
                .object()
                .value("matches")
                .toArray()
                .size(),
            1)
      << history->body;
}

// Over a saved match the button asks first, as a new start does; keeping the match starts
// nothing, and the day's attempt replaces it only when the player says so.
TEST_F(DailyPath, OverASavedMatchItAsksFirst) {
  RealPortal server;
  ASSERT_TRUE(server.start()) << server.errors();
  server.set_time(MONDAY_TEN);
  start_on_gate({412, 915});
  claim("Вера", server.base());
  ASSERT_TRUE(wait_for_portal());
  click(find<QPushButton>(menu(), "start_btn"));
  ASSERT_EQ(main->phase(), Phase::play);
  main->close();
  start({412, 915});
  ASSERT_TRUE(flow().resumable());
  ASSERT_TRUE(day_told());

  click(daily_btn());
  ASSERT_TRUE(modal_shown());
  EXPECT_EQ(modal_title(), "Начать новую партию?");
  click_modal("Оставить");
  EXPECT_FALSE(daily().waiting());
  EXPECT_TRUE(flow().resumable());
  EXPECT_EQ(main->phase(), Phase::menu);

  click(daily_btn());
  click_modal("Начать новую");
  ASSERT_TRUE(answered());
  settle();
  ASSERT_TRUE(flow().daily());
  EXPECT_FALSE(flow().resumable());
  flush();
  EXPECT_FALSE(QFile::exists(dir.path() + "/match.save"));
}

// An attempt begun just before midnight is the day's it was begun on, and the button goes on
// with it after midnight until that day's time is up.
TEST_F(DailyPath, YesterdaysAttemptIsFinishedAfterMidnight) {
  RealPortal server;
  ASSERT_TRUE(server.start()) << server.errors();
  const double midnight = 1767571200.0 + 86400;  // Monday ends
  server.set_time(midnight - 10);
  start_on_gate({412, 915});
  claim("Вера", server.base());
  ASSERT_TRUE(wait_for_portal());
  ASSERT_TRUE(day_told());
  EXPECT_TRUE(daily_line().endsWith("\nновая карта меньше чем через минуту"))
      << daily_line().toStdString();
  click(daily_btn());
  ASSERT_TRUE(answered());
  settle();
  const QString attempt = daily().attempt_id();
  ASSERT_FALSE(attempt.isEmpty());
  end_button();
  const int step = daily().step();
  main.reset();

  server.set_time(midnight + 3600);
  start({412, 915});
  ASSERT_TRUE(day_told());
  EXPECT_EQ(daily_btn()->text(), "Продолжить карту дня");
  EXPECT_EQ(daily_line(), "Вчерашняя карта дня не доиграна: её можно доиграть ещё 23 ч 0 мин.");
  click(daily_btn());
  ASSERT_TRUE(answered());
  settle();
  ASSERT_TRUE(flow().daily());
  EXPECT_EQ(daily().attempt_id(), attempt);
  EXPECT_EQ(daily().step(), step);
  EXPECT_EQ(flow().view().state->setup.seed, daily_setup(daily_day_of(midnight - 10)).seed);
  press(Qt::Key_Escape);
  click_modal("Сдаться");
  ASSERT_TRUE(answered());
  settle();
  ASSERT_EQ(flow().phase(), Phase::over);
  click_modal("В меню");
  // Done with yesterday's: today's map is offered.
  ASSERT_TRUE(day_told());
  EXPECT_EQ(daily_btn()->text(), "Карта дня");
  EXPECT_TRUE(daily_line().startsWith("Вторник · ")) << daily_line().toStdString();
}

// A connection that drops under a decision loses nothing: the game says so, and the same
// decision goes again once the portal is back.
TEST_F(DailyPath, ADecisionWithoutAnAnswerIsSentAgain) {
  RealPortal server;
  ASSERT_TRUE(server.start()) << server.errors();
  server.set_time(MONDAY_TEN);
  start_on_gate({412, 915});
  claim("Вера", server.base());
  ASSERT_TRUE(wait_for_portal());
  ASSERT_TRUE(day_told());
  click(daily_btn());
  ASSERT_TRUE(answered());
  settle();
  ASSERT_EQ(flow().phase(), Phase::play);
  const std::optional<AttackOption> o = sure_strike();
  ASSERT_TRUE(o);
  const int step = daily().step();

  server.stop();
  QTest::mouseClick(&board(), Qt::LeftButton, Qt::NoModifier, on_board(o->from));
  settle();
  // Refused at once, or (a connection kept from before) silent until the request's time is up.
  test_support::wait_for([this] { return !daily().play_client().busy(); }, 2000);
  clock.advance(portal::REQUEST_SECONDS);
  settle();
  ASSERT_FALSE(daily().play_client().busy());
  // The decision is kept for the next try.
  EXPECT_TRUE(daily().waiting());
  settle();
  EXPECT_EQ(modal_title(), "Портал не отвечает");
  EXPECT_EQ(flow().view().selection, -1) << "carried out before its answer";
  EXPECT_EQ(daily().step(), step);
  test_support::save_screenshot(*main, "daily_unanswered_412x915.png");

  ASSERT_TRUE(server.start()) << server.errors();
  click_modal("Повторить");
  ASSERT_TRUE(answered());
  settle();
  EXPECT_FALSE(modal_shown());
  EXPECT_EQ(flow().view().selection, o->from);
  EXPECT_EQ(daily().step(), step + 1);

  // A decision the portal recorded whose answer never came back: sent again, it gets the same
  // answer, and the game goes on with the draws it brings.
  httplib::Client direct("127.0.0.2", QUrl(server.base()).port());
  const std::string strike =
      QStringLiteral(R"({"step":%1,"decision":"t%2"})").arg(step + 1).arg(o->to).toStdString();
  const auto lost = direct.Post(("/api/daily/" + daily().attempt_id() + "/decide").toStdString(),
                                {{"Authorization", "Bearer " + main->player.token.toStdString()}},
                                strike, "application/json");
  ASSERT_TRUE(lost);
  ASSERT_EQ(lost->status, 200) << lost->body;
  tap_cell(o->to);
  EXPECT_FALSE(modal_shown());
  EXPECT_EQ(flow().view().state->cells[o->from].dice, 1);
  EXPECT_EQ(daily().step(), step + 2);
  end_button();
  EXPECT_EQ(daily().step(), step + 3);
}

// A portal that keeps silent: the calm wait after 300 ms, and after 8 s the word and the way to
// ask again.
TEST_F(DailyPath, ALateAnswerShowsAWaitThenAnOfferToTryAgain) {
  StandIn silent;
  silent.serve_daily = true;
  silent.set_mode(StandIn::Mode::silent);
  start_claimed(silent.base());
  // The day is not told by a silent portal; the button asks it again.
  clock.advance(8);
  settle();
  EXPECT_TRUE(daily_line().startsWith("Портал не ответил")) << daily_line().toStdString();
  EXPECT_TRUE(daily_btn()->isEnabled());
  const int before = int(silent.seen().size());
  click(daily_btn());
  ASSERT_TRUE(test_support::wait_for([&] { return int(silent.seen().size()) > before; }));
  EXPECT_EQ(daily_line(), "Узнаю у портала карту дня…");

  // The start itself, waited for.
  daily().start();
  ASSERT_TRUE(daily().waiting());
  clock.advance(0.29);
  EXPECT_FALSE(daily().wait_shown());
  clock.advance(0.02);
  EXPECT_TRUE(daily().wait_shown());
  test_support::save_screenshot(*main, "daily_wait_412x915.png");
  clock.advance(7.7);
  settle();
  EXPECT_FALSE(daily().waiting());
  EXPECT_FALSE(daily().wait_shown());
  ASSERT_TRUE(modal_shown());
  EXPECT_EQ(modal_title(), "Портал не отвечает");
  EXPECT_NE(modal_button("Повторить"), nullptr);
  click_modal("Повторить");
  EXPECT_TRUE(daily().waiting());
}

// The button's answers when the day cannot be played from here: it says why, and never starts.
TEST_F(DailyPath, TheButtonSaysWhyItCannotStart) {
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress("127.0.0.2")));
  const QString nobody = QStringLiteral("http://127.0.0.2:%1").arg(closed.serverPort());
  closed.close();
  StandIn other;
  other.serve_daily = true;
  other.answer(200, R"({"date":"2026-01-05","setup":{},"map_seed":1,"engine":"0000000000000000",)"
                    R"("seconds_left":3600,"attempt":"none","streak":0})");
  StandIn older;  // a portal from before the map of the day
  StandIn garbled;
  garbled.serve_daily = true;
  garbled.answer(200, "<html>portal</html>");
  struct Case {
    const char* what;
    QString portal;  // "" for no token
    QString line_starts;
    bool enabled;
  };
  const Case cases[] = {
      {"no token", "", "Карта дня играется под именем на портале", true},
      {"portal down", nobody, "Портал не ответил", true},
      {"garbled answer", garbled.base(), "Портал не ответил", true},
      {"a portal without it", older.base(), "На этом портале карты дня нет.", false},
      {"another engine", other.base(), "Портал играет карту дня другой версией игры", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(dir.path() + "/tarvel.cfg");
    if (c.portal.isEmpty())
      start({412, 915});
    else
      start_claimed(c.portal);
    ASSERT_TRUE(day_told());
    settle();
    EXPECT_TRUE(daily_line().startsWith(c.line_starts)) << daily_line().toStdString();
    EXPECT_EQ(daily_btn()->isEnabled(), c.enabled);
    EXPECT_EQ(daily_btn()->text(), "Карта дня");
    test_support::save_screenshot(
        *main, QStringLiteral("daily_why_%1.png").arg(QString(c.what).replace(' ', '_')));
    if (c.enabled) click(daily_btn());
    EXPECT_FALSE(flow().daily());
    EXPECT_EQ(main->phase(), Phase::menu);
    if (c.portal.isEmpty()) {
      EXPECT_FALSE(main->gate().isHidden()) << "the gate, to claim a name";
    }
  }
}

}  // namespace
