// The name gate through the real window: its look, the address check, claims against the real
// portal and against a stand-in for the replies the real one never sends, time-outs on the
// manual clock, and what the settings file holds afterwards.
#include <QFile>
#include <QJsonDocument>

#include "records/constants.h"
#include "support/artifacts.h"
#include "support/find_widget.h"
#include "ui/online_fixture.h"
#include "ui/theme.h"

using test_support::find;

namespace {

using test_support::RealPortal;
using test_support::StandIn;
using ui_test::OnlineFixture;

// Plays the screen that greets a player who has no stored token. The cases fill in a name and an
// address, press the button or Enter, then read back the labels, the button, the player in memory
// and the settings file. A claim with an unusable address fails on the spot; any other stays in
// flight, with the button disabled, until a reply, a broken connection or the time limit ends it.
// A success stores the player and opens the menu, while a failure puts one line in gate_error and
// leaves the token empty. Outcomes may be judged only after waiting for the portal or moving the
// manual clock.
class Gate : public OnlineFixture {};

// The gate has no phase of its own: main reports Phase::menu while both the menu and the game
// widgets are hidden. The save button is enabled even with an empty name, so it is disabled only
// by a claim in flight.
TEST_F(Gate, AFirstStartShowsItAsDrawnAndEscLeavesItAlone) {
  ui::Gate& g = start_on_gate();
  EXPECT_EQ(main->phase(), Phase::menu);
  EXPECT_TRUE(menu().isHidden());
  EXPECT_TRUE(main->game().isHidden());
  EXPECT_EQ(find<QLabel>(g, "gate_title")->text(), "Как вас записать?");
  EXPECT_EQ(ui::font_px(find<QLabel>(g, "gate_title")), 32);
  EXPECT_EQ(find<QLabel>(g, "gate_note")->text(),
            "Имя должно быть свободным в общем рейтинге на portal.tarvel.games.");
  EXPECT_EQ(ui::font_px(find<QLabel>(g, "gate_note")), 16);
  EXPECT_EQ(find<QLineEdit>(g, "gate_name")->text(), "");
  EXPECT_EQ(find<QLineEdit>(g, "gate_name")->placeholderText(), "Имя");
  EXPECT_EQ(find<QLineEdit>(g, "gate_name")->accessibleName(), "Имя");
  EXPECT_EQ(find<QLineEdit>(g, "gate_url")->text(), records::DEFAULT_PORTAL);
  EXPECT_EQ(find<QLineEdit>(g, "gate_url")->placeholderText(), "Адрес портала");
  EXPECT_EQ(find<QLineEdit>(g, "gate_url")->accessibleName(), "Адрес портала");
  EXPECT_GE(find<QLineEdit>(g, "gate_name")->height(), 52);
  EXPECT_GE(find<QLineEdit>(g, "gate_url")->height(), 52);
  EXPECT_EQ(find<QPushButton>(g, "gate_save")->text(), "Записать имя");
  EXPECT_TRUE(find<QPushButton>(g, "gate_save")->isEnabled());
  EXPECT_EQ(find<QPushButton>(g, "gate_skip")->text(), "Играть без рейтинга");
  EXPECT_EQ(find<QLabel>(g, "gate_error")->text(), "");
  EXPECT_GE(find<QLineEdit>(g, "gate_name")->width(), 320);
  // Typing goes straight into the name field.
  EXPECT_EQ(main->focusWidget(), find<QLineEdit>(g, "gate_name"));

  // Esc without a dialog does nothing here: neither in the name field nor anywhere else.
  press(Qt::Key_Escape);
  // Takes the focus off the name field, so that the second Esc is tried from the window itself and
  // not through a text field.
  main->setFocus();
  press(Qt::Key_Escape);
  EXPECT_FALSE(g.isHidden());
  EXPECT_FALSE(modal_shown());
  EXPECT_EQ(main->phase(), Phase::menu);
}

// The refusal comes before any request is made. That is why the message can be read straight after
// claim(), with no wait, and why the button is still enabled.
TEST_F(Gate, AnAddressWithoutASchemeSendsNothing) {
  StandIn stand_in;
  start_on_gate();
  const QString bare = stand_in.base().mid(QStringLiteral("http://").size());
  for (const QString& address :
       {bare, QStringLiteral("  "), QStringLiteral("ftp://x"), QStringLiteral("HTTP://") + bare}) {
    claim("Лена", address);
    EXPECT_EQ(find<QLabel>(gate(), "gate_error")->text(),
              "Адрес должен начинаться с http:// или https://");
    EXPECT_TRUE(find<QPushButton>(gate(), "gate_save")->isEnabled());
    EXPECT_FALSE(claim_in_flight());
  }
  // The condition is never true, so this waits out its whole limit and gives a stray connection
  // time to arrive before the count is read.
  test_support::wait_for([] { return false; }, 50);
  EXPECT_EQ(stand_in.connections(), 0);
  // A refused address is not taken over. One that passes the check is kept even when its claim
  // fails, as the test of playing without a rating shows.
  EXPECT_EQ(main->player.portal, records::DEFAULT_PORTAL);
}

// Blanks go from both ends of the name and the address, and then the trailing slashes go from the
// address. With "///" typed, the target must still be /api/players and not ////api/players.
TEST_F(Gate, ATrimmedAddressGetsExactlyOneSlashBeforeApi) {
  StandIn stand_in;
  stand_in.answer(201, R"({"name":"Лена","token":"abc","rating":1000})");
  start_on_gate();
  claim("  Лена \t", "  " + stand_in.base() + "///  ");
  // The reply is handled only once events run, so right after claim() the button must still show
  // the request in flight.
  EXPECT_FALSE(find<QPushButton>(gate(), "gate_save")->isEnabled());
  ASSERT_TRUE(wait_for_portal());
  ASSERT_EQ(stand_in.seen().size(), 1);
  EXPECT_EQ(stand_in.seen()[0].target, "/api/players");
  // A claim is what earns the token, so there is none to send yet.
  EXPECT_FALSE(stand_in.seen()[0].headers.contains("authorization"));
  const QJsonObject body = QJsonDocument::fromJson(stand_in.seen()[0].body).object();
  EXPECT_EQ(body.value("name").toString(), "Лена");
  EXPECT_EQ(body.value("client").toString(), portal::CLIENT_KIND);
  EXPECT_EQ(body.value("version").toString(), "2.2");
  EXPECT_EQ(main->player.portal, stand_in.base());
}

// Runs the whole life of a name: claimed, stored, picked up at a restart, and refused to somebody
// else. The portal's address is typed with a slash at its end and must be stored without it.
TEST_F(Gate, AClaimAgainstTheRealPortalIsStoredAndATakenNameIsRefused) {
  RealPortal server;
  ASSERT_TRUE(server.start()) << server.errors();
  start_on_gate();
  claim("Лена", server.base() + "/");
  EXPECT_FALSE(find<QPushButton>(gate(), "gate_save")->isEnabled());
  ASSERT_TRUE(wait_for_portal());

  EXPECT_TRUE(gate().isHidden());
  EXPECT_FALSE(menu().isHidden());
  EXPECT_EQ(find<QLabel>(menu(), "stats_label")->text(), "Партий пока не было · Лена 1000");
  const records::Profile stored = saved().player;
  EXPECT_EQ(stored.name, "Лена");
  EXPECT_EQ(stored.token.size(), 43);
  // The file and the running game must hold the same token, or the player would be somebody else
  // to the portal after a restart.
  EXPECT_EQ(stored.token, main->player.token);
  EXPECT_EQ(stored.rating, 1000);
  EXPECT_EQ(stored.portal, server.base());
  // The credential is nowhere on screen, nor in what a screen reader hears.
  for (const QString& text : everything_shown()) EXPECT_FALSE(text.contains(stored.token));

  // With the token stored, the next start goes straight to the menu.
  start({412, 915}, false);
  EXPECT_TRUE(main->gate().isHidden());
  EXPECT_FALSE(menu().isHidden());
  EXPECT_EQ(main->player, stored);

  // A second player on another device asks for the same name in other letters' case.
  QFile::remove(main->store_path());
  // With the settings file gone there is no token, so this start lands on the gate again while the
  // portal still remembers the first claim.
  start_on_gate();
  claim("лена", server.base());
  ASSERT_TRUE(wait_for_portal());
  EXPECT_FALSE(gate().isHidden());
  EXPECT_EQ(find<QLabel>(gate(), "gate_error")->text(), "Это имя занято");
  EXPECT_TRUE(find<QPushButton>(gate(), "gate_save")->isEnabled());
  // A refusal must leave the new player without a token; otherwise the next start would skip the
  // gate with a name the portal never granted.
  EXPECT_EQ(main->player.token, "");
}

// Each row feeds one reply to a fresh gate. A claim succeeds only on status 201 with an object
// holding a non-empty name, a token and a rating that fits; the portal's own error text is shown
// only when it comes with an error status.
TEST_F(Gate, HostileAndBrokenClaimRepliesChangeNothing) {
  StandIn stand_in;
  struct Case {
    const char* what;
    int status;
    QByteArray body;
    QString shown;   // the error line; "" for a success
    int rating = 0;  // after a success
  };
  const QString unavailable = QStringLiteral("Портал недоступен");
  const QByteArray good = R"({"name":"Лена","token":"tok","rating":1000})";
  // The rating is cut, not rounded: 1234.7 becomes 1234. 3e9 lies past the largest 32-bit int,
  // 2147483647, so it is refused and not clamped. An error of 1000 letters is cut to 300 and an
  // ellipsis, yet a body of 3 MiB is refused whole, although its error text is well formed.
  const QList<Case> cases = {
      {"200 in place of 201", 200, good, unavailable},
      {"a fractional rating", 201, R"({"name":"Лена","token":"tok","rating":1234.7})", "", 1234},
      {"a rating past int", 201, R"({"name":"Лена","token":"tok","rating":3e9})", unavailable},
      {"a rating past any int", 201, R"({"name":"Лена","token":"tok","rating":1e300})",
       unavailable},
      {"a negative rating", 201, R"({"name":"Лена","token":"tok","rating":-1})", unavailable},
      {"a rating as text", 201, R"({"name":"Лена","token":"tok","rating":"1000"})", unavailable},
      {"no token", 201, R"({"name":"Лена","rating":1000})", unavailable},
      {"an empty name", 201, R"({"name":"","token":"tok","rating":1000})", unavailable},
      {"a number for a name", 201, R"({"name":5,"token":"tok","rating":1000})", unavailable},
      {"an error but no fields", 201, R"({"error":"Готово"})", unavailable},
      {"a taken name", 409, R"({"error":"Это имя занято"})", "Это имя занято"},
      {"an empty error", 400, R"({"error":""})", unavailable},
      {"an error that is no text", 400, R"({"error":["a"]})", unavailable},
      {"not JSON", 502, "<html>Bad Gateway</html>", unavailable},
      {"a JSON array", 201, R"([{"name":"Лена","token":"tok","rating":1000}])", unavailable},
      {"a redirect", 307, good, unavailable},
      {"a huge body", 409, "{\"error\":\"" + QByteArray(3 << 20, 'a') + "\"}", unavailable},
      {"a long error", 400, "{\"error\":\"" + QByteArray(1000, 'b') + "\"}",
       QString(300, u'b') + "…"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The row with the fractional rating succeeds and saves a token. Left in place, that file
    // would let the following rows start past the gate.
    QFile::remove(dir.path() + "/tarvel.cfg");
    // The redirect carries a body that would do for a success, so the row fails both if the
    // Location is followed and if the status is ignored.
    stand_in.answer(c.status, c.body,
                    c.status == 307 ? "Location: http://127.0.0.3:1/api/players\r\n" : "");
    start_on_gate();
    claim("Лена", stand_in.base());
    ASSERT_TRUE(wait_for_portal());
    EXPECT_TRUE(find<QPushButton>(gate(), "gate_save")->isEnabled());
    if (c.shown.isEmpty()) {
      EXPECT_TRUE(gate().isHidden());
      EXPECT_EQ(main->player.rating, c.rating);
      // Read back from the file, because a success has to be saved at once and not at some later
      // save.
      EXPECT_EQ(saved().player.rating, c.rating);
      EXPECT_EQ(main->player.token, "tok");
    } else {
      EXPECT_FALSE(gate().isHidden());
      EXPECT_EQ(find<QLabel>(gate(), "gate_error")->text(), c.shown);
      // Nothing of a bad reply may stick, not even the fields that were sound by themselves: token
      // and name stay empty and the rating stays at its starting 1000.
      EXPECT_EQ(main->player.token, "");
      EXPECT_EQ(main->player.name, "");
      EXPECT_EQ(main->player.rating, 1000);
    }
  }
}

// The limit runs over the whole exchange and not over the gaps between bytes. A portal that keeps
// sending a little at a time gets the same eight seconds as one that says nothing.
TEST_F(Gate, APortalThatNeverAnswersOrTricklesRunsOutOfTimeAfterEightSeconds) {
  StandIn silent;
  silent.set_mode(StandIn::Mode::silent);
  StandIn trickle;
  // The header promises 50000 bytes, so the reply stays unfinished however many pieces arrive.
  trickle.set_mode(StandIn::Mode::trickle,
                   "HTTP/1.1 201 Created\r\nContent-Length: 50000\r\n\r\n{\"name\":\"");
  for (StandIn* server : {&silent, &trickle}) {
    start_on_gate();
    claim("Лена", server->base());
    // Time stands still until the test moves it, so it can first wait for the request to arrive
    // without using up any of the eight seconds.
    ASSERT_TRUE(test_support::wait_for([&] { return server->seen().size() == 1; }));
    if (server == &trickle) {
      ASSERT_TRUE(test_support::wait_for([&] { return trickle.trickled() >= 3; }));
    }
    // The two steps close in on the limit from both sides: at 7.9 seconds the claim is still open
    // and no error shows, and at 8.0 it has ended.
    clock.advance(7.9);
    EXPECT_TRUE(claim_in_flight());
    EXPECT_FALSE(find<QPushButton>(gate(), "gate_save")->isEnabled());
    EXPECT_EQ(find<QLabel>(gate(), "gate_error")->text(), "");
    clock.advance(0.1);
    settle();
    EXPECT_FALSE(claim_in_flight());
    EXPECT_EQ(find<QLabel>(gate(), "gate_error")->text(), "Портал недоступен");
    EXPECT_TRUE(find<QPushButton>(gate(), "gate_save")->isEnabled());
    EXPECT_EQ(main->player.token, "");
  }
}

TEST_F(Gate, NoConnectionAndAnUnusableAddressAreFailuresToo) {
  start_on_gate();
  // Nothing listens on this port.
  claim("Лена", "http://127.0.0.2:1");
  ASSERT_TRUE(wait_for_portal());
  EXPECT_EQ(find<QLabel>(gate(), "gate_error")->text(), "Портал недоступен");
  // A reset halfway through a reply that would have been a success.
  StandIn stand_in;
  // The body is a complete JSON object but shorter than the promised 300 bytes, so only the broken
  // connection tells that the reply can't be relied on.
  stand_in.set_mode(
      StandIn::Mode::reset,
      "HTTP/1.1 201 Created\r\nContent-Type: application/json\r\n"
      "Content-Length: 300\r\n\r\n{\"name\":\"Лена\",\"token\":\"tok\",\"rating\":1000}");
  // The first failure left the very same message here. Without clearing it the check below could
  // pass on the old text.
  find<QLabel>(gate(), "gate_error")->clear();
  claim("Лена", stand_in.base());
  ASSERT_TRUE(wait_for_portal());
  EXPECT_EQ(find<QLabel>(gate(), "gate_error")->text(), "Портал недоступен");
  EXPECT_EQ(main->player.token, "");
  // An address with the right beginning that no request can go to.
  claim("Лена", "http://ho st");
  // This failure is found while the request is being made, so there is nothing to wait for, and
  // its message differs from that of a portal that was tried in vain.
  EXPECT_FALSE(claim_in_flight());
  EXPECT_EQ(find<QLabel>(gate(), "gate_error")->text(), "Нет связи с порталом");
  EXPECT_TRUE(find<QPushButton>(gate(), "gate_save")->isEnabled());
}

// Enter reaches the claim without the button, so disabling the button is not enough: the claim
// itself has to ignore a second call while one is in flight.
TEST_F(Gate, EnterInAFieldClaimsButNeverTwice) {
  StandIn stand_in;
  // Holding the reply back keeps the first claim in flight while the further Enter presses arrive
  // from both fields.
  stand_in.set_mode(StandIn::Mode::hold);
  start_on_gate();
  type(find<QLineEdit>(gate(), "gate_name"), "Лена");
  type(find<QLineEdit>(gate(), "gate_url"), stand_in.base());
  QTest::keyClick(find<QLineEdit>(gate(), "gate_url"), Qt::Key_Return);
  settle();
  EXPECT_TRUE(claim_in_flight());
  QTest::keyClick(find<QLineEdit>(gate(), "gate_url"), Qt::Key_Return);
  QTest::keyClick(find<QLineEdit>(gate(), "gate_name"), Qt::Key_Return);
  ASSERT_TRUE(test_support::wait_for([&] { return stand_in.held() == 1; }));
  stand_in.release(test_support::http_reply(201, R"({"name":"Лена","token":"tok","rating":990})"));
  ASSERT_TRUE(wait_for_portal());
  // Counted after the reply is handled, so a second claim queued behind the first would show up
  // here as well.
  EXPECT_EQ(stand_in.seen().size(), 1);
  EXPECT_EQ(main->player.rating, 990);
  EXPECT_FALSE(menu().isHidden());
}

TEST_F(Gate, PlayingWithoutARatingShowsTheGateAgainAtTheNextStart) {
  start_on_gate();
  // A claim that fails still keeps the address; it reaches the file with the next save.
  claim("Лена", "http://127.0.0.2:1/");
  ASSERT_TRUE(wait_for_portal());
  click(find<QPushButton>(gate(), "gate_skip"));
  EXPECT_TRUE(gate().isHidden());
  EXPECT_FALSE(menu().isHidden());
  EXPECT_EQ(main->player.token, "");
  EXPECT_EQ(find<QLabel>(menu(), "stats_label")->text(), "Партий пока не было");
  // The fog switch serves here as the step that causes a save; the address kept from the failed
  // claim goes into the file with it.
  click(find<QPushButton>(menu(), "fog_btn"));

  start_on_gate();
  // The address comes back without the slash it was typed with, while the error line of the
  // earlier run is not carried over.
  EXPECT_EQ(find<QLineEdit>(gate(), "gate_url")->text(), "http://127.0.0.2:1");
  EXPECT_EQ(find<QLabel>(gate(), "gate_error")->text(), "");
}

// The name kept is the one in the portal's reply, not the one typed. The mark at its start and the
// quote and backslash in the token must come back unchanged from the settings file.
TEST_F(Gate, ANameAndTokenBeginningWithAByteOrderMarkSurviveARestart) {
  StandIn stand_in;
  const QString name = QStringLiteral("\uFEFFЛена");
  const QString token = QStringLiteral("\uFEFFtok\"en\\");
  stand_in.answer(201,
                  QJsonDocument(QJsonObject{{"name", name}, {"token", token}, {"rating", 1000}})
                      .toJson(QJsonDocument::Compact));
  start_on_gate();
  claim("Лена", stand_in.base());
  ASSERT_TRUE(wait_for_portal());
  EXPECT_EQ(main->player.name, name);
  EXPECT_EQ(main->player.token, token);
  start({412, 915}, false);
  EXPECT_TRUE(main->gate().isHidden());
  EXPECT_EQ(main->player.name, name);
  EXPECT_EQ(main->player.token, token);
}

// An address without a scheme brings up the error line at once, so no portal is needed to picture
// the gate with a complaint.
TEST_F(Gate, ScreenshotsWithAnError) {
  for (const QSize size : {QSize(412, 915), QSize(1280, 800), QSize(915, 412), QSize(844, 390),
                           QSize(740, 360), QSize(320, 568)}) {
    start_on_gate(size);
    claim("Лена", "portal.tarvel.games");
    const QString file =
        QStringLiteral("gate_error_%1x%2.png").arg(size.width()).arg(size.height());
    EXPECT_TRUE(test_support::save_screenshot(*main, file));
    // On a low window the column scrolls: the complaint under the buttons is brought into sight.
    EXPECT_TRUE(ui_test::wholly_shown(find<QLabel>(gate(), "gate_error"), main.get()))
        << file.toStdString();
    // Every control lies inside the window and clear of the others.
    QList<QRect> rects;
    for (QWidget* w : std::initializer_list<QWidget*>{
             find<QLabel>(gate(), "gate_title"), find<QLabel>(gate(), "gate_note"),
             find<QLineEdit>(gate(), "gate_name"), find<QLineEdit>(gate(), "gate_url"),
             find<QPushButton>(gate(), "gate_save"), find<QPushButton>(gate(), "gate_skip"),
             find<QLabel>(gate(), "gate_error")}) {
      // The rectangles are all taken in the window's coordinates, since positions within different
      // parents could not be compared.
      const QRect r(w->mapTo(main.get(), QPoint(0, 0)), w->size());
      // Windows lower than 500 are let off, because the column scrolls there and some controls lie
      // outside the visible part. The 568, 800 and 915 high ones must hold the whole column.
      EXPECT_TRUE(main->rect().contains(r) || size.height() < 500) << file.toStdString();
      for (const QRect& other : rects) EXPECT_FALSE(r.intersects(other)) << file.toStdString();
      // Added only after the comparison, so a control is never held against itself and each pair
      // is checked once.
      rects << r;
    }
  }
}

}  // namespace

namespace {

// Skipping the gate does not cancel the claim. Its late success must store the player quietly,
// without pulling the window out of the match and into the menu as it would from the gate.
TEST_F(Gate, AClaimAnsweredAfterThePlayerWentOnKeepsTheNameAndLeavesTheMatchAlone) {
  StandIn stand_in;
  stand_in.set_mode(StandIn::Mode::hold);
  start_on_gate();
  claim("Лена", stand_in.base());
  // The request has to be on its way before the gate is left, or the claim would not be the late
  // one this test is about.
  ASSERT_TRUE(test_support::wait_for([&] { return stand_in.held() == 1; }));
  click(find<QPushButton>(gate(), "gate_skip"));
  click(find<QPushButton>(menu(), "start_btn"));
  ASSERT_EQ(main->phase(), Phase::play);

  stand_in.release(test_support::http_reply(201, R"({"name":"Лена","token":"tok","rating":1000})"));
  ASSERT_TRUE(wait_for_portal());
  EXPECT_EQ(main->phase(), Phase::play);
  EXPECT_FALSE(main->game().isHidden());
  EXPECT_TRUE(menu().isHidden());
  EXPECT_EQ(saved().player.token, "tok");
  // The match is reported like any other, and the menu shows the name on return.
  stand_in.set_mode(StandIn::Mode::reply,
                    test_support::http_reply(200, R"({"rating_before":1000,"rating":990})"));
  press(Qt::Key_Escape);
  click_modal("Сдаться");
  ASSERT_TRUE(wait_for_portal());
  EXPECT_EQ(modal_note(), "Рейтинг 1000 → 990");
  click_modal("В меню");
  EXPECT_EQ(find<QLabel>(menu(), "stats_label")->text(),
            "Лёгкая 0/1 · Средняя 0/0 · Сложная 0/0 · Лена 990");
}

}  // namespace

namespace {

// Unlike a bad address, which is refused during the press, a refusal by the portal arrives after
// the layout has settled, so the scrolling has to happen again when the reply is handled.
TEST_F(Gate, APortalsRefusalShowsUnderTheButtonsOnALowWindow) {
  // The answer comes later than the press, and its line lands under "Играть без рейтинга",
  // below the fold of a phone held sideways.
  StandIn stand_in;
  stand_in.answer(409, R"({"error":"Это имя занято"})");
  for (const QSize size : {QSize(740, 360), QSize(844, 390), QSize(915, 412), QSize(320, 568)}) {
    SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
    start_on_gate(size);
    claim("Лена", stand_in.base());
    ASSERT_TRUE(wait_for_portal());
    ASSERT_EQ(find<QLabel>(gate(), "gate_error")->text(), "Это имя занято");
    EXPECT_TRUE(ui_test::wholly_shown(find<QLabel>(gate(), "gate_error"), main.get()));
    // The scroll may not push the button away: the player has to see both the complaint and the
    // means of trying again.
    EXPECT_TRUE(ui_test::wholly_shown(find<QPushButton>(gate(), "gate_save"), main.get()));
    EXPECT_TRUE(test_support::save_screenshot(
        *main, QStringLiteral("gate_taken_%1x%2.png").arg(size.width()).arg(size.height())));
  }
}

}  // namespace
