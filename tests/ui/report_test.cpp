// Match reports through the real window: the rating line under the result dialog's buttons, a
// reply that comes after the player left the dialog, a second report while the first is in
// flight, and the reports that are never sent.
#include <QCoreApplication>
#include <QEvent>
#include <QJsonDocument>

#include "ui/online_fixture.h"

namespace {

using test_support::RealPortal;
using test_support::StandIn;
using ui_test::OnlineFixture;

class Report : public OnlineFixture {
 protected:
  static QByteArray rating_reply(int before, int after) {
    return test_support::http_reply(
        200, QStringLiteral(R"({"rating_before":%1,"rating":%2})").arg(before).arg(after).toUtf8());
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
  EXPECT_EQ(main->portal_link().portal_job, "match");
  ASSERT_TRUE(wait_for_portal());
  const int after = main->player.rating;
  EXPECT_LT(after, 1000);
  EXPECT_EQ(modal_note(), QStringLiteral("Рейтинг 1000 → %1").arg(after));
  // Below the three buttons, once the layout has taken the line in (it does so before the next
  // paint; the reply may have come just now).
  auto* note = main->modal().modal_content->findChild<QLabel*>("modal_note");
  ASSERT_NE(note, nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  for (QPushButton* b : main->modal().buttons()) {
    EXPECT_GE(note->mapTo(main.get(), QPoint()).y(),
              b->mapTo(main.get(), QPoint()).y() + b->height());
  }
  EXPECT_EQ(saved().player.rating, after);

  click_modal("В меню");
  EXPECT_TRUE(menu().stats_label->text().endsWith(QStringLiteral("· Рита %1").arg(after)))
      << menu().stats_label->text().toStdString();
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
  EXPECT_EQ(body.value("size").toString(), QString::fromStdString(s.setup.size));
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
  EXPECT_EQ(menu().stats_label->text(), "Лёгкая 0/1 · Средняя 0/0 · Сложная 0/0 · Лена 1000");

  stand_in.release(rating_reply(1000, 984));
  ASSERT_TRUE(wait_for_portal());
  EXPECT_FALSE(modal_shown());
  EXPECT_EQ(main->player.rating, 984);
  EXPECT_EQ(saved().player.rating, 984);
  EXPECT_EQ(menu().stats_label->text(), "Лёгкая 0/1 · Средняя 0/0 · Сложная 0/0 · Лена 984");
  // The next dialog opened carries no stale line.
  click(menu().rules_btn);
  EXPECT_EQ(modal_note(), "");
}

TEST_F(Report, ASecondReportWhileTheFirstIsInFlightIsRefusedAndTheFirstReplyIgnored) {
  StandIn stand_in;
  stand_in.set_mode(StandIn::Mode::hold);
  start_claimed(stand_in.base());
  lose_a_match();
  ASSERT_TRUE(test_support::wait_for([&] { return stand_in.held() == 1; }));
  click_modal("Новая карта");
  press(Qt::Key_Escape);
  click_modal("Сдаться");
  ASSERT_EQ(main->phase(), Phase::over);
  EXPECT_EQ(main->portal_link().portal_job, "");

  stand_in.release(rating_reply(1000, 984));
  ASSERT_TRUE(test_support::wait_for([&] { return !main->portal_link().client().busy(); }));
  EXPECT_EQ(stand_in.seen().size(), 1);
  EXPECT_EQ(main->player.rating, 1000);
  EXPECT_EQ(saved().player.rating, 1000);
  EXPECT_EQ(modal_note(), "");
}

TEST_F(Report, FailedAndHostileRepliesChangeNothingAndShowNothing) {
  StandIn stand_in;
  struct Case {
    const char* what;
    QByteArray raw;
  };
  const QList<Case> cases = {
      {"a conflict", test_support::http_reply(409, R"({"error":"Эта партия уже записана"})")},
      {"201 in place of 200", test_support::http_reply(201, R"({"rating_before":1,"rating":2})")},
      {"no rating_before", test_support::http_reply(200, R"({"rating":1200})")},
      {"a rating past int",
       test_support::http_reply(200, R"({"rating_before":1000,"rating":3e9})")},
      {"a rating past any int",
       test_support::http_reply(200, R"({"rating_before":1000,"rating":1e300})")},
      {"a rating as text", test_support::http_reply(200, R"({"rating_before":1000,"rating":"7"})")},
      {"not JSON", test_support::http_reply(200, "rating=7")},
      {"a redirect", test_support::http_reply(302, "{}", "Location: http://127.0.0.3:1/\r\n")},
      {"a huge body",
       test_support::http_reply(200, "{\"x\":\"" + QByteArray(2 << 20, 'x') + "\"}")},
  };
  start_claimed(stand_in.base());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stand_in.set_mode(StandIn::Mode::reply, c.raw);
    lose_a_match();
    ASSERT_TRUE(wait_for_portal());
    EXPECT_EQ(modal_note(), "");
    EXPECT_EQ(main->player.rating, 1000);
    click_modal("В меню");
  }
  // The one good reply among them, with a fraction: cut toward zero.
  stand_in.set_mode(StandIn::Mode::reply,
                    test_support::http_reply(200, R"({"rating_before":1000.9,"rating":1234.7})"));
  lose_a_match();
  ASSERT_TRUE(wait_for_portal());
  EXPECT_EQ(modal_note(), "Рейтинг 1000 → 1234");
  EXPECT_EQ(main->player.rating, 1234);
  EXPECT_EQ(main->player.token, "t0k3n");
}

TEST_F(Report, ASilentPortalTimesOutAfterEightSecondsAndTheTokenStays) {
  StandIn stand_in;
  stand_in.set_mode(StandIn::Mode::silent);
  start_claimed(stand_in.base());
  lose_a_match();
  ASSERT_TRUE(test_support::wait_for([&] { return stand_in.seen().size() == 1; }));
  clock.advance(7.9);
  EXPECT_EQ(main->portal_link().portal_job, "match");
  clock.advance(0.1);
  EXPECT_EQ(main->portal_link().portal_job, "");
  EXPECT_EQ(modal_note(), "");
  EXPECT_EQ(main->player.token, "t0k3n");
  EXPECT_EQ(main->player.rating, 1000);
}

TEST_F(Report, NoTokenNoReport) {
  StandIn stand_in;
  records::Store store;
  store.player.portal = stand_in.base();
  ASSERT_TRUE(records::save_store(dir.path() + "/tarvel.cfg", store));
  start();
  lose_a_match();
  EXPECT_EQ(main->portal_link().portal_job, "");
  EXPECT_FALSE(main->portal_link().client().busy());
  test_support::wait_for([] { return false; }, 50);
  EXPECT_EQ(stand_in.connections(), 0);
}

}  // namespace
