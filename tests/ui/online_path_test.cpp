// One new player's whole way through the real window against the real portal: the gate, the
// claim, a match, the rating line, the menu, and the hall of fame in both scopes; with the
// screenshots a person looks at.
#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include "support/artifacts.h"
#include "support/find_widget.h"
#include "ui/chart.h"
#include "ui/hall.h"
#include "ui/online_fixture.h"

using test_support::find;

namespace {

using test_support::RealPortal;
using ui_test::OnlineFixture;

class OnlinePath : public OnlineFixture {};

TEST_F(OnlinePath, GateClaimMatchRatingMenuHallBothScopes) {
  RealPortal server;
  ASSERT_TRUE(server.start()) << server.errors();
  for (const QSize size : {QSize(412, 915), QSize(1107, 776)}) {
    const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    SCOPED_TRACE(tag.toStdString());
    QFile::remove(dir.path() + "/tarvel.cfg");
    QFile::remove(dir.path() + "/hall.json");
    server.advance(3600);

    start_on_gate(size);
    const QString name = size.width() < 700 ? "Рита" : "Лена";
    claim(name, server.base());
    ASSERT_TRUE(wait_for_portal());
    ASSERT_FALSE(menu().isHidden());
    EXPECT_EQ(find<QLabel>(menu(), "stats_label")->text(),
              "Партий пока не было · " + name + " 1000");

    int rating = 1000;
    for (int i = 0; i < 4; ++i) {
      clock.advance(60);
      lose_a_match();
      ASSERT_TRUE(wait_for_portal());
      EXPECT_EQ(modal_note(),
                QStringLiteral("Рейтинг %1 → %2").arg(rating).arg(main->player.rating));
      EXPECT_LT(main->player.rating, rating);
      rating = main->player.rating;
      if (i == 0) test_support::save_screenshot(*main, "result_rating_" + tag + ".png");
      click_modal("В меню");
    }
    EXPECT_TRUE(find<QLabel>(menu(), "stats_label")
                    ->text()
                    .endsWith(QStringLiteral("· %1 %2").arg(name).arg(rating)));
    // Each report carried its match's proof (a pause, then a surrender), and the portal played
    // every one again.
    httplib::Client direct("127.0.0.2", QUrl(server.base()).port());
    const auto history =
        direct.Get("/api/history?period=all",
                   {{"Authorization", "Bearer " + main->player.token.toStdString()}});
    ASSERT_TRUE(history);
    const QJsonArray matches = QJsonDocument::fromJson(QByteArray::fromStdString(history->body))
                                   .object()
                                   .value("matches")
                                   .toArray();
    ASSERT_EQ(matches.size(), 4);
    for (const QJsonValue& m : matches) EXPECT_TRUE(m.toObject().value("verified").toBool());

    click(find<QPushButton>(menu(), "hall_btn"));
    ui::Hall& hall = *main->hall();
    EXPECT_EQ(hall.scope(), "local");
    EXPECT_EQ(find<QLabel>(hall, "hall_summary")->text(),
              "На устройстве: 4 партий, 0 побед, 4 поражений, 0% побед.");
    EXPECT_EQ(find<ui::Chart>(hall, "chart")->losses(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(hall.list_lines().size(), 4);
    test_support::save_screenshot(*main, "hall_local_" + tag + ".png");

    click(find<QPushButton>(hall, "hall_scope_global"));
    ASSERT_TRUE(test_support::wait_for([&] { return !hall.client().busy(); }));
    EXPECT_EQ(find<QLabel>(hall, "hall_status")->text(), "");
    EXPECT_EQ(find<QLabel>(hall, "hall_summary")->text(),
              "Ваш счёт, " + name + ": 4 партий, 0 побед, 4 поражений, 0% побед.");
    EXPECT_EQ(find<ui::Chart>(hall, "chart")->losses(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(hall.list_lines().join("\n").contains(
        QStringLiteral("%1 · %2 · Л 0/4").arg(name).arg(rating)));
    test_support::save_screenshot(*main, "hall_global_" + tag + ".png");
    // Scrolled to the end, where "Закрыть" is.
    find<QScrollArea>(hall, "hall_scroll")
        ->ensureWidgetVisible(find<QPushButton>(hall, "hall_close"));
    settle();
    test_support::save_screenshot(*main, "hall_global_" + tag + "_end.png");

    click(find<QPushButton>(hall, "hall_close"));
    EXPECT_FALSE(menu().isHidden());
    // The token went nowhere a player or a screen reader could read it.
    for (const QString& text : everything_shown()) EXPECT_FALSE(text.contains(main->player.token));
  }
}

}  // namespace
