// Match reports through the real window: the rating line under the result dialog's buttons and
// why the rating stayed, a reply that comes after the player left the dialog, a second report
// while the first is in flight, the reports that are never sent, and those the portal did not
// answer, kept and sent again when it does.
#include <httplib.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <set>

#include "records/outbox.h"
#include "rules/vocabulary.h"
#include "support/artifacts.h"
#include "support/find_widget.h"
#include "ui/online_fixture.h"

using test_support::find;

namespace {

using test_support::RealPortal;
using test_support::StandIn;
using ui_test::OnlineFixture;

const QString NO_ANSWER = QStringLiteral("Нет связи с порталом — результат будет отправлен позже.");

class Report : public OnlineFixture {
 protected:
  static QByteArray rating_reply(int before, int after) {
    return test_support::http_reply(
        200, QStringLiteral(R"({"rating_before":%1,"rating":%2})").arg(before).arg(after).toUtf8());
  }
  QString outbox_path() const { return dir.path() + "/" + records::OUTBOX_FILE; }
  // The queue as the writer thread has left it.
  records::Outbox outbox_on_disk() const {
    flush();
    return records::load_outbox(outbox_path());
  }
  bool outbox_exists() const {
    flush();
    return QFile::exists(outbox_path());
  }
};

TEST_F(Report, AgainstTheRealPortalTheRatingLineShowsUnderTheResultButtons) {
  RealPortal server;
  ASSERT_TRUE(server.start()) << server.errors();
  start_on_gate();
  claim("Рита", server.base());
  ASSERT_TRUE(wait_for_portal());
  ASSERT_FALSE(menu().isHidden());

  lose_a_match();
  EXPECT_EQ(main->portal_link().portal_job(), "match");
  ASSERT_TRUE(wait_for_portal());
  const int after = main->player.rating;
  EXPECT_LT(after, 1000);
  EXPECT_EQ(modal_note(), QStringLiteral("Рейтинг 1000 → %1").arg(after));
  // Below the three buttons, once the layout has taken the line in (it does so before the next
  // paint; the reply may have come just now).
  auto* note = find<QWidget>(main->modal(), "modal_content")->findChild<QLabel*>("modal_note");
  ASSERT_NE(note, nullptr);
  // A widget added to a showing layout is shown by a queued call, and laid out only then.
  settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  for (QPushButton* b : main->modal().buttons()) {
    EXPECT_GE(note->mapTo(main.get(), QPoint()).y(),
              b->mapTo(main.get(), QPoint()).y() + b->height());
  }
  EXPECT_EQ(saved().player.rating, after);

  click_modal("В меню");
  EXPECT_TRUE(
      find<QLabel>(menu(), "stats_label")->text().endsWith(QStringLiteral("· Рита %1").arg(after)))
      << find<QLabel>(menu(), "stats_label")->text().toStdString();
}

TEST_F(Report, TheReportCarriesTheMatchAndTheTokenOnly) {
  StandIn stand_in;
  stand_in.set_mode(StandIn::Mode::hold);
  start_claimed(stand_in.base() + "/", "s3cret");
  clock.advance(1.5);
  lose_a_match();
  ASSERT_TRUE(test_support::wait_for([&] { return stand_in.held() == 1; }));
  const test_support::SeenRequest& r = stand_in.seen()[0];
  EXPECT_EQ(r.target, "/api/matches");
  EXPECT_EQ(r.headers.value("authorization"), "Bearer s3cret");
  EXPECT_EQ(r.headers.value("content-type"), "application/json");
  const QJsonObject body = QJsonDocument::fromJson(r.body).object();
  const MatchState& s = *main->flow().view().state;
  const QString seed = QString::number(std::uint32_t(s.setup.seed));
  EXPECT_EQ(body.value("result").toString(), "loss");
  EXPECT_EQ(body.value("seed").toString(), seed);
  EXPECT_EQ(body.value("match_id").toString(),
            QStringLiteral("%1-%2-%3").arg(seed).arg(s.round).arg(clock.now_ms()));
  EXPECT_EQ(body.value("size").toString(), QString::fromUtf8(Vocabulary::key(s.setup.size)));
  EXPECT_EQ(body.value("level").toString(), "easy");
  EXPECT_EQ(body.value("version").toString(), "2.2");
  EXPECT_EQ(body.value("client").toString(), portal::CLIENT_KIND);
  EXPECT_FALSE(r.body.contains("s3cret"));
  stand_in.release(rating_reply(1000, 990));
  ASSERT_TRUE(wait_for_portal());
}

TEST_F(Report, AReplyAfterThePlayerWentToTheMenuAddsNoLineButMovesTheRating) {
  StandIn stand_in;
  stand_in.set_mode(StandIn::Mode::hold);
  start_claimed(stand_in.base());
  lose_a_match();
  ASSERT_TRUE(test_support::wait_for([&] { return stand_in.held() == 1; }));
  click_modal("В меню");
  EXPECT_EQ(find<QLabel>(menu(), "stats_label")->text(),
            "Лёгкая 0/1 · Средняя 0/0 · Сложная 0/0 · Лена 1000");

  stand_in.release(rating_reply(1000, 984));
  ASSERT_TRUE(wait_for_portal());
  EXPECT_FALSE(modal_shown());
  EXPECT_EQ(main->player.rating, 984);
  EXPECT_EQ(saved().player.rating, 984);
  EXPECT_EQ(find<QLabel>(menu(), "stats_label")->text(),
            "Лёгкая 0/1 · Средняя 0/0 · Сложная 0/0 · Лена 984");
  // The next dialog opened carries no stale line.
  click(find<QPushButton>(menu(), "rules_btn"));
  EXPECT_EQ(modal_note(), "");
}

TEST_F(Report, ASecondReportWhileTheFirstIsInFlightWaitsForTheFirstsAnswer) {
  StandIn stand_in;
  stand_in.set_mode(StandIn::Mode::hold);
  start_claimed(stand_in.base());
  lose_a_match();
  ASSERT_TRUE(test_support::wait_for([&] { return stand_in.held() == 1; }));
  click_modal("Новая карта");
  // Within the first one's deadline, but another moment: another `match_id`.
  clock.advance(1);
  press(Qt::Key_Escape);
  click_modal("Сдаться");
  ASSERT_EQ(main->phase(), Phase::over);
  EXPECT_EQ(main->portal_link().portal_job(), "match");
  EXPECT_EQ(modal_note(), "Результат будет отправлен позже.");
  const records::Outbox waiting = outbox_on_disk();
  ASSERT_EQ(waiting.size(), 1u);

  // The first one's answer moves the rating, but its dialog is gone: this dialog keeps its
  // line. Then the portal has answered, and the second report goes.
  stand_in.release(rating_reply(1000, 984));
  ASSERT_TRUE(test_support::wait_for([&] { return stand_in.held() == 1; }));
  EXPECT_EQ(main->player.rating, 984);
  EXPECT_EQ(main->portal_link().portal_job(), "resend");
  ASSERT_EQ(stand_in.seen().size(), 2);
  EXPECT_EQ(stand_in.seen()[1].body, waiting[0].body);
  EXPECT_EQ(stand_in.seen()[1].headers.value("authorization"), "Bearer t0k3n");
  EXPECT_NE(stand_in.seen()[1].body, stand_in.seen()[0].body);

  stand_in.release(rating_reply(984, 970));
  ASSERT_TRUE(wait_for_portal());
  EXPECT_EQ(main->player.rating, 970);
  EXPECT_EQ(saved().player.rating, 970);
  EXPECT_TRUE(main->portal_link().outbox().empty());
  EXPECT_FALSE(outbox_exists());
  EXPECT_EQ(modal_note(), "Результат будет отправлен позже.");
}

TEST_F(Report, FailedAndHostileRepliesChangeNothingAndShowNothing) {
  StandIn stand_in;
  struct Case {
    const char* what;
    QByteArray raw;
    // What the dialog says, and whether the report waits to be sent again.
    QString note;
    bool kept;
  };
  const QString busy = QStringLiteral("Портал занят — результат будет отправлен позже.");
  const QList<Case> cases = {
      {"a conflict", test_support::http_reply(409, R"({"error":"Эта партия уже записана"})"), "",
       false},
      {"201 in place of 200", test_support::http_reply(201, R"({"rating_before":1,"rating":2})"),
       "", false},
      {"no rating_before", test_support::http_reply(200, R"({"rating":1200})"), "", false},
      {"a rating past int", test_support::http_reply(200, R"({"rating_before":1000,"rating":3e9})"),
       "", false},
      {"a rating past any int",
       test_support::http_reply(200, R"({"rating_before":1000,"rating":1e300})"), "", false},
      {"a rating as text", test_support::http_reply(200, R"({"rating_before":1000,"rating":"7"})"),
       "", false},
      {"not JSON", test_support::http_reply(200, "rating=7"), "", false},
      {"a redirect", test_support::http_reply(302, "{}", "Location: http://127.0.0.3:1/\r\n"), "",
       false},
      {"too many reports", test_support::http_reply(429, R"({"error":"Подождите"})"), busy, true},
      {"the portal's own failure", test_support::http_reply(503, "<html>503</html>"), busy, true},
      // Cut off at the cap: no reply the game could read.
      {"a huge body", test_support::http_reply(200, "{\"x\":\"" + QByteArray(2 << 20, 'x') + "\"}"),
       NO_ANSWER, true},
  };
  start_claimed(stand_in.base());
  std::size_t waiting = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stand_in.set_mode(StandIn::Mode::reply, c.raw);
    clock.advance(1);
    lose_a_match();
    ASSERT_TRUE(wait_for_portal());
    EXPECT_EQ(modal_note(), c.note);
    EXPECT_EQ(main->player.rating, 1000);
    if (c.kept) ++waiting;
    EXPECT_EQ(outbox_on_disk().size(), waiting);
    click_modal("В меню");
  }
  // The one good reply among them, with a fraction: cut toward zero. The portal answers, so the
  // reports kept above go too (each answered as this one).
  stand_in.set_mode(StandIn::Mode::reply,
                    test_support::http_reply(200, R"({"rating_before":1000.9,"rating":1234.7})"));
  const qsizetype before = stand_in.seen().size();
  lose_a_match();
  ASSERT_TRUE(wait_for_portal());
  EXPECT_EQ(modal_note(), "Рейтинг 1000 → 1234");
  EXPECT_EQ(main->player.rating, 1234);
  EXPECT_EQ(main->player.token, "t0k3n");
  EXPECT_EQ(stand_in.seen().size(), before + 1 + qsizetype(waiting));
  EXPECT_TRUE(outbox_on_disk().empty());
}

TEST_F(Report, ASilentPortalTimesOutAfterEightSecondsAndTheTokenStays) {
  StandIn stand_in;
  stand_in.set_mode(StandIn::Mode::silent);
  start_claimed(stand_in.base());
  lose_a_match();
  ASSERT_TRUE(test_support::wait_for([&] { return stand_in.seen().size() == 1; }));
  clock.advance(7.9);
  EXPECT_EQ(main->portal_link().portal_job(), "match");
  clock.advance(0.1);
  EXPECT_EQ(main->portal_link().portal_job(), "");
  EXPECT_EQ(modal_note(), NO_ANSWER);
  EXPECT_EQ(main->player.token, "t0k3n");
  EXPECT_EQ(main->player.rating, 1000);
  ASSERT_EQ(outbox_on_disk().size(), 1u);
  EXPECT_EQ(outbox_on_disk()[0].body, stand_in.seen()[0].body);
}

TEST_F(Report, NoTokenNoReport) {
  StandIn stand_in;
  records::Store store;
  store.player.portal = stand_in.base();
  ASSERT_TRUE(records::save_store(dir.path() + "/tarvel.cfg", store));
  start();
  lose_a_match();
  EXPECT_EQ(main->portal_link().portal_job(), "");
  EXPECT_FALSE(main->portal_link().client().busy());
  test_support::wait_for([] { return false; }, 50);
  EXPECT_EQ(stand_in.connections(), 0);
}

// The portal goes down for three matches: each result dialog says its result will be sent
// later, and once the portal is back and the game starts again, each report is stored on the
// portal once, played again from its proof, and the queue is gone.
TEST_F(Report, ResultsMadeWhileThePortalWasDownReachItOnceEachAfterARestart) {
  RealPortal server;
  ASSERT_TRUE(server.start()) << server.errors();
  start_on_gate();
  claim("Рита", server.base());
  ASSERT_TRUE(wait_for_portal());
  ASSERT_FALSE(menu().isHidden());
  const std::string token = main->player.token.toStdString();

  server.stop();
  std::set<QString> seeds;
  for (int i = 0; i < 3; ++i) {
    // Three maps, so none is a replay of another.
    fresh = 0x5eed + std::uint32_t(i);
    clock.advance(60);
    lose_a_match();
    seeds.insert(QString::number(std::uint32_t(main->flow().view().state->setup.seed)));
    ASSERT_TRUE(wait_for_portal());
    EXPECT_EQ(modal_note(), NO_ANSWER);
    if (i == 0) test_support::save_screenshot(*main, "result_sent_later_412x915.png");
    click_modal("В меню");
  }
  ASSERT_EQ(seeds.size(), 3u);
  EXPECT_EQ(main->player.rating, 1000);
  const records::Outbox waiting = outbox_on_disk();
  ASSERT_EQ(waiting.size(), 3u);
  for (const records::Unsent& u : waiting) {
    EXPECT_EQ(u.portal, server.base());
    EXPECT_EQ(u.token.toStdString(), token);
  }
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(outbox_path()).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  ASSERT_TRUE(server.start()) << server.errors();
  httplib::Client direct("127.0.0.2", QUrl(server.base()).port());
  // The first one had reached the portal before and only its answer was lost: the game's
  // resend is its retry.
  const auto first = direct.Post("/api/matches", {{"Authorization", "Bearer " + token}},
                                 waiting[0].body.toStdString(), "application/json");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200) << first->body;

  start();
  ASSERT_TRUE(test_support::wait_for([&] {
    return main->portal_link().portal_job().isEmpty() && main->portal_link().outbox().empty();
  }));
  EXPECT_FALSE(outbox_exists());

  const auto history =
      direct.Get("/api/history?period=all&all=1", {{"Authorization", "Bearer " + token}});
  ASSERT_TRUE(history);
  const QJsonArray matches = QJsonDocument::fromJson(QByteArray::fromStdString(history->body))
                                 .object()
                                 .value("matches")
                                 .toArray();
  ASSERT_EQ(matches.size(), 3);
  std::set<QString> stored;
  for (const QJsonValue& m : matches) {
    EXPECT_TRUE(m.toObject().value("verified").toBool());
    EXPECT_EQ(m.toObject().value("result").toString(), "loss");
    stored.insert(m.toObject().value("seed").toString());
  }
  EXPECT_EQ(stored, seeds);
  // The rating of the last answer, in the profile, the file and the menu.
  const int rating = matches.last().toObject().value("rating").toInt();
  EXPECT_LT(rating, 1000);
  EXPECT_EQ(main->player.rating, rating);
  EXPECT_EQ(saved().player.rating, rating);
  EXPECT_TRUE(find<QLabel>(menu(), "stats_label")
                  ->text()
                  .endsWith(QStringLiteral("· Рита %1").arg(rating)));

  // Nothing is sent twice at the next start.
  start();
  EXPECT_TRUE(main->portal_link().portal_job().isEmpty());
}

// Why the rating stayed, in the result dialog, for each answer a portal may give; a reason this
// build does not know, or a `rated` of another type, shows the move as an older portal's would.
TEST_F(Report, TheRatingLineSaysWhyTheRatingStayed) {
  StandIn stand_in;
  struct Case {
    const char* fields;
    const char* note;
  };
  const Case cases[] = {
      {R"("rating":646,"rated":false,"reason":"practice")", "Повтор карты — рейтинг не меняется."},
      {R"("rating":646,"rated":false,"reason":"copy")",
       "Эта партия уже засчитана — рейтинг не меняется."},
      {R"("rating":646,"rated":false,"reason":"unverified")",
       "Партия не подтверждена — рейтинг не меняется."},
      {R"("rating":646,"rated":false,"reason":"voided")",
       "Ваши партии сейчас не засчитываются — рейтинг не меняется."},
      {R"("rating":646,"rated":false,"reason":"cheat")", "Рейтинг 646 → 646"},
      {R"("rating":646,"rated":false,"reason":7)", "Рейтинг 646 → 646"},
      {R"("rating":646,"rated":false)", "Рейтинг 646 → 646"},
      {R"("rating":660,"rated":"false","reason":"copy")", "Рейтинг 646 → 660"},
      {R"("rating":660,"rated":true,"reason":"copy")", "Рейтинг 646 → 660"},
      {R"("rating":660)", "Рейтинг 646 → 660"},
  };
  for (const QSize size : {QSize(412, 915), QSize(320, 568)}) {
    start_claimed(stand_in.base(), "t0k3n", size);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.fields);
      stand_in.set_mode(
          StandIn::Mode::reply,
          test_support::http_reply(200, QByteArray(R"({"rating_before":646,)") + c.fields + "}"));
      clock.advance(1);
      lose_a_match();
      ASSERT_TRUE(wait_for_portal());
      EXPECT_EQ(modal_note(), QString::fromUtf8(c.note));
      EXPECT_TRUE(outbox_on_disk().empty());
      auto* note = find<QWidget>(main->modal(), "modal_content")->findChild<QLabel*>("modal_note");
      ASSERT_NE(note, nullptr);
      settle();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      // Whole inside the sheet, however narrow the window.
      QWidget* panel = find<QFrame>(main->modal(), "modal_panel");
      const QRect shown = panel->contentsRect();
      const QRect at(note->mapTo(panel, QPoint()), note->size());
      EXPECT_LE(at.right(), shown.right());
      EXPECT_LE(at.bottom(), shown.bottom());
      // A line that does not wrap must fit; one that wraps must have its lines' height.
      if (note->hasHeightForWidth()) {
        EXPECT_GE(note->height(), note->heightForWidth(note->width()));
      } else {
        EXPECT_LE(QFontMetrics(note->font()).horizontalAdvance(note->text()),
                  note->contentsRect().width());
      }
      if (QString::fromUtf8(c.note).startsWith("Эта партия")) {
        test_support::save_screenshot(
            *main, QStringLiteral("result_copy_%1x%2.png").arg(size.width()).arg(size.height()));
      }
      click_modal("В меню");
    }
  }
}

// Reports waiting in the file from an earlier run go at start, oldest first, one at a time:
// a 429 ends the round with the rest kept, those of another portal or token stay, and the next
// report the portal answers takes the round up again.
TEST_F(Report, WaitingReportsGoAtStartUntilThePortalSaysWait) {
  StandIn stand_in;
  stand_in.set_mode(StandIn::Mode::hold);
  const qint64 now = clock.unix_time();
  const auto body = [](const char* id) {
    return QByteArray(R"({"result":"loss","match_id":")") + id + R"("})";
  };
  const records::Outbox start_box = {
      {stand_in.base(), "t0k3n", now - 3600, body("a")},
      {"http://127.0.0.2:1", "t0k3n", now - 3000, body("other-portal")},
      {stand_in.base(), "old", now - 2000, body("other-token")},
      {stand_in.base(), "t0k3n", now - 1000, body("b")},
      {stand_in.base(), "t0k3n", now - 31 * 24 * 3600, body("stale")},
      {stand_in.base(), "t0k3n", now - 500, body("c")},
  };
  ASSERT_TRUE(records::save_outbox(outbox_path(), start_box));
  start_claimed(stand_in.base());

  ASSERT_TRUE(test_support::wait_for([&] { return stand_in.held() == 1; }));
  EXPECT_EQ(stand_in.seen().last().body, body("a"));
  stand_in.release(rating_reply(1000, 990));
  ASSERT_TRUE(test_support::wait_for([&] { return stand_in.held() == 1; }));
  EXPECT_EQ(stand_in.seen().last().body, body("b"));
  stand_in.release(test_support::http_reply(429, R"({"error":"Подождите"})"));
  ASSERT_TRUE(wait_for_portal());
  EXPECT_EQ(stand_in.seen().size(), 2);
  EXPECT_EQ(main->player.rating, 990);
  const records::Outbox after_429 = {start_box[1], start_box[2], start_box[3], start_box[5]};
  EXPECT_EQ(outbox_on_disk(), after_429);

  // The next match's report goes first and shows its line; then the round goes on.
  lose_a_match();
  ASSERT_TRUE(test_support::wait_for([&] { return stand_in.held() == 1; }));
  stand_in.release(rating_reply(990, 980));
  for (const char* id : {"b", "c"}) {
    ASSERT_TRUE(test_support::wait_for([&] { return stand_in.held() == 1; }));
    EXPECT_EQ(stand_in.seen().last().body, body(id));
    stand_in.release(test_support::http_reply(409, R"({"error":"другие данные"})"));
  }
  ASSERT_TRUE(wait_for_portal());
  EXPECT_EQ(modal_note(), "Рейтинг 990 → 980");
  EXPECT_EQ(stand_in.seen().size(), 5);
  const records::Outbox left = {start_box[1], start_box[2]};
  EXPECT_EQ(outbox_on_disk(), left);
}

// A claim the portal answers is an occasion too: the reports waiting for the profile it gives
// go at once.
TEST_F(Report, WaitingReportsGoAfterAClaim) {
  StandIn stand_in;
  stand_in.set_mode(
      StandIn::Mode::reply,
      test_support::http_reply(201, R"({"name":"Рита","token":"t0k3n","rating":1000})"));
  const QByteArray body = R"({"result":"loss","match_id":"7-1-1000"})";
  ASSERT_TRUE(records::save_outbox(outbox_path(),
                                   {{stand_in.base(), "t0k3n", clock.unix_time() - 60, body}}));
  // Without a token nothing goes at start.
  start_on_gate();
  EXPECT_FALSE(main->portal_link().client().busy());

  claim("Рита", stand_in.base());
  ASSERT_TRUE(test_support::wait_for(
      [&] { return stand_in.seen().size() == 2 && main->portal_link().portal_job().isEmpty(); }));
  EXPECT_FALSE(menu().isHidden());
  EXPECT_EQ(stand_in.seen()[1].target, "/api/matches");
  EXPECT_EQ(stand_in.seen()[1].body, body);
  EXPECT_EQ(stand_in.seen()[1].headers.value("authorization"), "Bearer t0k3n");
  EXPECT_FALSE(outbox_exists());
}

}  // namespace
