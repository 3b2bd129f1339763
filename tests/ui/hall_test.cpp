// The hall of fame through the real window: the local view's slices, its summary and list, the
// curve's drawing, the global view against the real portal and against a stand-in, and the
// requests it cancels or drops.
#include "ui/hall.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>

#include "support/artifacts.h"
#include "support/find_widget.h"
#include "ui/chart.h"
#include "ui/online_fixture.h"

using test_support::find;

namespace {

using test_support::RealPortal;
using test_support::StandIn;
using ui_test::OnlineFixture;

QJsonObject record(qint64 at, const char* result, const char* level = "easy") {
  return QJsonObject{{"at", at}, {"result", result}, {"level", level}};
}

// The helpers fetch the hall from main on each call and keep no pointer, so they still work after
// a test starts the window anew.
class HallTest : public OnlineFixture {
 protected:
  // Read from the manual clock, so the age of a record is exact and does not drift while a test
  // runs.
  qint64 now() const { return clock.unix_time(); }

  // The entries have to be in place before the click that opens the hall. Called without an
  // argument it also empties the local history, whatever matches were played before, so what a
  // test then sees in the global view comes from the portal.
  ui::Hall& open_hall(const QJsonArray& history = {}) {
    main->hall_entries = history;
    click(find<QPushButton>(menu(), "hall_btn"));
    EXPECT_NE(main->hall(), nullptr);
    EXPECT_FALSE(main->hall()->isHidden());
    return *main->hall();
  }
  // Valid only once the hall has been opened; open_hall checks the pointer first.
  ui::Hall& hall() { return *main->hall(); }
  // Builds the button's object name from its parts: "scope" and "global" give hall_scope_global.
  void choose(const char* kind, const char* value) {
    click(find<QPushButton>(hall(), QStringLiteral("hall_%1_%2").arg(kind, value)));
  }
  QString summary() { return find<QLabel>(hall(), "hall_summary")->text(); }
  QString status() { return find<QLabel>(hall(), "hall_status")->text(); }
  QStringList lines() { return hall().list_lines(); }
  bool hall_waiting() { return hall().client().busy(); }
  bool wait_for_hall() {
    return test_support::wait_for([this] { return !hall().client().busy(); });
  }
};

TEST_F(HallTest, TwoLocalRecordsInBothPeriods) {
  start();
  ui::Hall& h = open_hall({record(now() - 10, "loss", "easy"), record(now() - 5, "win", "hard")});
  EXPECT_EQ(find<QLabel>(h, "hall_title")->text(), "Зал славы");
  EXPECT_EQ(find<QLabel>(h, "hall_note")->text(), "Линия идёт от первой партии среза к последней.");
  EXPECT_EQ(h.scope(), "local");
  EXPECT_EQ(h.period(), "all");
  EXPECT_TRUE(find<QPushButton>(h, "hall_scope_local")->isChecked());
  EXPECT_FALSE(find<QPushButton>(h, "hall_scope_global")->isChecked());
  EXPECT_TRUE(find<QPushButton>(h, "hall_period_all")->isChecked());
  // Goes to the week and back, so that returning to the full slice is tried as well as leaving it.
  // Both records are seconds old and must show the same in either.
  for (const char* period : {"all", "week", "all"}) {
    SCOPED_TRACE(period);
    choose("period", period);
    EXPECT_EQ(summary(), "На устройстве: 2 партий, 1 побед, 1 поражений, 50% побед.");
    EXPECT_EQ(lines(), (QStringList{"1. Поражение · лёгкая", "2. Победа · сложная"}));
    EXPECT_EQ(status(), "");
    // The curves are running totals with one point per match: the loss gives 0 wins and 1 loss,
    // and the win after it 1 and 1.
    EXPECT_EQ(find<ui::Chart>(h, "chart")->wins(), (std::vector<int>{0, 1}));
    EXPECT_EQ(find<ui::Chart>(h, "chart")->losses(), (std::vector<int>{1, 1}));
  }
}

TEST_F(HallTest, TheWeekSliceKeepsARecordExactlyAWeekOldAndDropsOlderOnes) {
  start();
  const qint64 week = ui::Hall::WEEK;
  ASSERT_EQ(week, 604800);
  // Eight days are 691200 seconds, beyond the week's 604800, so the record counts in the full
  // slice alone.
  open_hall({record(now() - 8 * 24 * 3600, "win")});
  choose("period", "week");
  EXPECT_EQ(summary(), "На устройстве: партий в этом срезе нет.");
  EXPECT_EQ(lines(), QStringList{"Сыграйте партию на этом устройстве."});
  EXPECT_TRUE(find<ui::Chart>(hall(), "chart")->wins().empty());
  choose("period", "all");
  EXPECT_EQ(summary(), "На устройстве: 1 партий, 1 побед, 0 поражений, 100% побед.");

  click(find<QPushButton>(hall(), "hall_close"));
  // Two records one second apart stand on either side of the edge. The win exactly a week old
  // stays and the loss one second older goes, so the summary tells which of them was kept.
  open_hall({record(now() - week, "win"), record(now() - week - 1, "loss")});
  choose("period", "week");
  EXPECT_EQ(summary(), "На устройстве: 1 партий, 1 побед, 0 поражений, 100% побед.");
}

// Takes ten entries, of which the four that are not objects are dropped without a trace. An object
// is kept however poor it is, with defaults in place of what it lacks.
TEST_F(HallTest, RowsArePlacedByAtThenCreatedAtAndWhatIsNoRecordIsSkipped) {
  const qint64 t = 1767225600;
  // Deliberately out of order, so the expected rows can only come from sorting by time.
  QJsonArray source = {record(t - 100, "win", "medium"),
                       QJsonObject{{"created_at", t - 300}, {"result", "loss"}},
                       QJsonObject{{"result", "win"}, {"level", "hard"}},  // no time: 0
                       7,
                       "win",
                       QJsonArray{record(t, "win")},
                       QJsonValue(),
                       QJsonObject{{"at", t - 200}, {"created_at", t - 1}, {"result", "draw"}},
                       QJsonObject{{"at", "yesterday"}, {"created_at", t - 50}, {"result", "win"}},
                       QJsonObject{{"at", 1e300}, {"result", "loss"}}};
  using R = PlayerResult;
  const std::vector<ui::HallRow> placed = {
      {0, R::win, Level::hard},  // time 0 comes first
      {t - 300, R::loss, Level::easy},
      {t - 200, R::loss, Level::easy},  // "at" wins over "created_at"; a draw is no win
      {t - 100, R::win, Level::medium},
      {t - 50, R::win, Level::easy},           // an "at" that is no number gives way
      {qint64(9.0e15), R::loss, Level::easy},  // held at the bound
  };
  // The time is passed in, so the slice can be checked without a window or a clock.
  EXPECT_EQ(ui::Hall::rows_from(source, "all", t), placed);
  // In the week the undated record goes; the one far in the future stays.
  EXPECT_EQ(ui::Hall::rows_from(source, "week", t),
            std::vector<ui::HallRow>(placed.begin() + 1, placed.end()));

  start();
  open_hall(source);
  // Numbers are given after sorting and skipping, so they run from 1 to 6 without gaps.
  EXPECT_EQ(lines(),
            (QStringList{"1. Победа · сложная", "2. Поражение · лёгкая", "3. Поражение · лёгкая",
                         "4. Победа · средняя", "5. Победа · лёгкая", "6. Поражение · лёгкая"}));
  EXPECT_EQ(summary(), "На устройстве: 6 партий, 3 побед, 3 поражений, 50% побед.");
}

TEST_F(HallTest, TheShareOfWinsRoundsHalvesUp) {
  struct Case {
    int wins, rows, percent;
  };
  // Halves go up: 1 of 8 is 12.5% and shows as 13, and 1 of 200 is 0.5% and shows as 1. 1 of 201
  // is just under half a percent and shows as 0.
  for (const Case c : {Case{1, 8, 13}, Case{2, 3, 67}, Case{1, 3, 33}, Case{0, 5, 0},
                       Case{5, 5, 100}, Case{1, 200, 1}, Case{1, 201, 0}}) {
    std::vector<ui::HallRow> rows;
    for (int i = 0; i < c.rows; ++i)
      rows.push_back({i, i < c.wins ? PlayerResult::win : PlayerResult::loss, Level::easy});
    EXPECT_EQ(ui::Hall::summary_text(rows, "T"),
              QStringLiteral("T: %1 партий, %2 побед, %3 поражений, %4% побед.")
                  .arg(c.rows)
                  .arg(c.wins)
                  .arg(c.rows - c.wins)
                  .arg(c.percent))
        << c.wins << "/" << c.rows;
  }
}

// The words must match exactly: other letter case, a stray blank or the translated word is not
// recognised. Neither is a value of another type, such as true or 2.
TEST(HallRows, ARecordsWordsAreReadThroughTheGamesVocabulary) {
  struct Case {
    QJsonObject record;
    PlayerResult result;
    Level level;
  };
  using R = PlayerResult;
  const Case cases[] = {
      {{{"result", "win"}, {"level", "easy"}}, R::win, Level::easy},
      {{{"result", "loss"}, {"level", "medium"}}, R::loss, Level::medium},
      {{{"result", "win"}, {"level", "hard"}}, R::win, Level::hard},
      // What no match of the game wrote counts as a loss on the easy level.
      {{{"result", "draw"}, {"level", "expert"}}, R::loss, Level::easy},
      {{{"result", "forfeit"}, {"level", "HARD"}}, R::loss, Level::easy},
      {{{"result", "WIN"}, {"level", ""}}, R::loss, Level::easy},
      {{{"result", " win"}, {"level", "hard "}}, R::loss, Level::easy},
      {{{"result", "Победа"}, {"level", "Сложная"}}, R::loss, Level::easy},
      {{{"result", true}, {"level", 2}}, R::loss, Level::easy},
      {{{"result", QJsonValue()}}, R::loss, Level::easy},
      {{}, R::loss, Level::easy},
  };
  for (const Case& c : cases) {
    const ui::HallRow row = ui::Hall::row_of(c.record);
    // The record itself labels a failure, since the rows of the table have no names.
    const QByteArray shown = QJsonDocument(c.record).toJson(QJsonDocument::Compact);
    EXPECT_EQ(row.result, c.result) << shown.constData();
    EXPECT_EQ(row.level, c.level) << shown.constData();
  }
  const std::pair<Level, const char*> names[] = {
      {Level::easy, "лёгкая"},
      {Level::medium, "средняя"},
      {Level::hard, "сложная"},
      {static_cast<Level>(7), "лёгкая"},  // a number past the list
  };
  for (const auto& [level, name] : names) EXPECT_EQ(ui::Hall::level_name(level), name);
}

TEST_F(HallTest, FortyFiveRowsListTheLastThirtyWhileTheCurveCoversAll) {
  start();
  QJsonArray source;
  // Every third record, starting with the first, is a win, which makes 15 wins and 30 losses. The
  // times rise by a second, so the order of the rows is the order of the loop.
  for (int i = 0; i < 45; ++i) source.append(record(now() - 1000 + i, i % 3 ? "loss" : "win"));
  open_hall(source);
  const QStringList l = lines();
  ASSERT_EQ(l.size(), 30);
  // A line keeps its number from the whole slice: with 45 rows and the last 30 listed, the first
  // shown is 45 - 30 + 1 = 16, not 1.
  EXPECT_TRUE(l.first().startsWith("16. ")) << l.first().toStdString();
  EXPECT_TRUE(l.last().startsWith("45. ")) << l.last().toStdString();
  EXPECT_EQ(summary(), "На устройстве: 45 партий, 15 побед, 30 поражений, 33% побед.");
  // The curve and the summary must count the 15 rows that the list leaves out.
  EXPECT_EQ(find<ui::Chart>(hall(), "chart")->wins().size(), 45u);
  EXPECT_EQ(find<ui::Chart>(hall(), "chart")->wins().back(), 15);
  EXPECT_EQ(find<ui::Chart>(hall(), "chart")->losses().back(), 30);
  EXPECT_EQ(find<ui::Chart>(hall(), "chart")->accessibleName(), "Кривая побед и поражений");
  EXPECT_EQ(find<ui::Chart>(hall(), "chart")->accessibleDescription(),
            "Партий: 45, побед: 15, поражений: 30.");
}

// The colour nearest the given point within a few pixels that matches, or none.
bool colour_near(const QImage& image, QPointF at, QRgb colour, int reach = 2) {
  // Searches a square around the point: a reach of 2 looks at 25 pixels, a reach of 0 at the one
  // pixel alone.
  for (int dx = -reach; dx <= reach; ++dx) {
    for (int dy = -reach; dy <= reach; ++dy) {
      const QPoint p = at.toPoint() + QPoint(dx, dy);
      // The mask drops the alpha byte, so plain 24-bit colours can be compared. The match is
      // exact, so a pixel blended at a line's edge does not count. Points beyond the picture are
      // passed over.
      if (image.rect().contains(p) && (image.pixel(p) & 0xffffff) == colour) return true;
    }
  }
  return false;
}

// Counts exact matches only, which suits its use here: proving that neither line left a
// full-coloured pixel on an empty chart.
int count_colour(const QImage& image, QRgb colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xffffff) == colour;
  return n;
}

TEST(Chart, ASingleWinIsTwoDotsAtTheLeftEdgeAndNoRowsOnlyTheAxes) {
  ui::Chart chart;
  chart.resize(300, 220);
  // At 300 by 220 the box leaves 28 pixels on the left, 14 at the top, 10 on the right and 18 at
  // the bottom. The points probed below are worked out from these edges.
  const QRectF box = ui::Chart::plot_box(chart.size());
  EXPECT_EQ(box, QRectF(QPointF(28, 14), QPointF(290, 202)));

  chart.plot({});
  QImage empty = chart.grab().toImage();
  EXPECT_EQ(chart.accessibleDescription(), "Пока нет партий");
  EXPECT_EQ(count_colour(empty, 0x5fbf7a), 0);
  EXPECT_EQ(count_colour(empty, 0xe15b5b), 0);
  EXPECT_TRUE(colour_near(empty, {28, 100}, 0x313a4b, 0));   // the vertical axis
  EXPECT_TRUE(colour_near(empty, {150, 202}, 0x313a4b, 0));  // the horizontal axis
  EXPECT_EQ(empty.pixel(5, 5) & 0xffffff, 0x171d27u);
  // The empty text sits on the middle line, right of the axis.
  bool text = false;
  // Starts at 36, clear of the axis at 28, so a pixel that differs from the background can only
  // come from the text.
  for (int x = 36; x < 200 && !text; ++x)
    for (int y = 95; y <= 110 && !text; ++y) text = (empty.pixel(x, y) & 0xffffff) != 0x171d27;
  EXPECT_TRUE(text);

  chart.plot({PlayerResult::win});
  // One match gives one point per curve. The peak is 1, so the win lies on the top edge at y 14
  // and the loss on the bottom line at y 202.
  EXPECT_EQ(chart.wins(), std::vector<int>{1});
  EXPECT_EQ(chart.losses(), std::vector<int>{0});
  const QImage one = chart.grab().toImage();
  EXPECT_TRUE(colour_near(one, {28, 14}, 0x5fbf7a));   // the win at the peak
  EXPECT_TRUE(colour_near(one, {28, 202}, 0xe15b5b));  // the loss on the bottom line
  // A single point must not be stretched into a line across the chart, so halfway along the top
  // there is nothing in the wins' colour.
  EXPECT_FALSE(colour_near(one, {150, 14}, 0x5fbf7a, 4));
  EXPECT_EQ(chart.accessibleDescription(), "Партий: 1, побед: 1, поражений: 0.");

  // A win, then two losses: the losses' line ends at the top right, drawn over the wins'.
  chart.plot({PlayerResult::win, PlayerResult::loss, PlayerResult::loss});
  EXPECT_EQ(chart.losses(), (std::vector<int>{0, 1, 2}));
  const QImage three = chart.grab().toImage();
  EXPECT_TRUE(colour_near(three, {290, 14}, 0xe15b5b));
  // The highest total is 2 and the wins stay at 1, so their line ends at half height: 202 - 188 /
  // 2 = 108.
  EXPECT_TRUE(colour_near(three, {290, 108}, 0x5fbf7a));
}

TEST_F(HallTest, TheGlobalViewAgainstTheRealPortal) {
  RealPortal server;
  ASSERT_TRUE(server.start()) << server.errors();
  records::Store store;
  // The address is written to the settings file before the window starts, so the hall gets it the
  // way a player's own setting would arrive.
  store.player.portal = server.base();
  ASSERT_TRUE(records::save_store(dir.path() + "/tarvel.cfg", store));

  // Nobody on the portal yet, and no token: the history names nobody.
  start();
  open_hall();
  choose("scope", "global");
  EXPECT_EQ(status(), "Загружаю общий топ…");
  EXPECT_EQ(hall().job(), "board");
  // Waits just for the board: its list must be on screen before the history has been answered.
  ASSERT_TRUE(test_support::wait_for([&] { return hall().job() != "board"; }));
  EXPECT_EQ(lines(), QStringList{"Пока никого нет."});
  ASSERT_TRUE(wait_for_hall());
  EXPECT_EQ(hall().job(), "");
  EXPECT_EQ(status(), "");
  EXPECT_EQ(summary(), "Войдите, чтобы увидеть свою кривую: партий в этом срезе нет.");
  // Changing the period in the global view loads both replies again, hence another wait.
  choose("period", "week");
  ASSERT_TRUE(wait_for_hall());
  EXPECT_EQ(lines(), QStringList{"За неделю партий ещё нет."});

  // Claimed at the next start, three matches lost (each a new match to the portal).
  start_on_gate();
  EXPECT_EQ(find<QLineEdit>(gate(), "gate_url")->text(), server.base());
  claim("Рита", server.base());
  ASSERT_TRUE(wait_for_portal());
  for (int i = 0; i < 3; ++i) {
    clock.advance(1);
    lose_a_match();
    ASSERT_TRUE(wait_for_portal());
    click_modal("В меню");
  }
  open_hall();
  // The scope chosen before the restart is forgotten; it lasts only as long as the window does.
  EXPECT_EQ(hall().scope(), "local");
  choose("scope", "global");
  choose("period", "week");
  ASSERT_TRUE(wait_for_hall());
  EXPECT_EQ(status(), "");
  // After the rating come wins and losses for the easy, medium and hard levels, so three lost easy
  // matches read 0/3 in the first pair. The rating comes from the game's own player, which must
  // agree with the board.
  EXPECT_EQ(
      lines(),
      QStringList{QStringLiteral("1. Рита · %1 · Л 0/3 · С 0/0 · Т 0/0").arg(main->player.rating)});
  EXPECT_EQ(summary(), "Ваш счёт, Рита: 3 партий, 0 побед, 3 поражений, 0% побед.");
  EXPECT_EQ(find<ui::Chart>(hall(), "chart")->losses(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(find<ui::Chart>(hall(), "chart")->wins(), (std::vector<int>{0, 0, 0}));

  // Scope and period stay as they were left; a week later the week is empty again.
  click(find<QPushButton>(hall(), "hall_close"));
  // Only the portal's clock moves, not the game's. That the week turns empty shows that the portal
  // makes the cut for the global view, not the hall.
  server.advance(8 * 24 * 3600);
  open_hall();
  EXPECT_EQ(hall().scope(), "global");
  EXPECT_EQ(hall().period(), "week");
  ASSERT_TRUE(wait_for_hall());
  EXPECT_EQ(lines(), QStringList{"За неделю партий ещё нет."});
  EXPECT_EQ(summary(), "Ваш счёт, Рита: партий в этом срезе нет.");
  choose("period", "all");
  ASSERT_TRUE(wait_for_hall());
  EXPECT_EQ(summary(), "Ваш счёт, Рита: 3 партий, 0 побед, 3 поражений, 0% побед.");
}

TEST_F(HallTest, TheReadsCarryTheTokenOnlyWhenThereIsOneAndUseTheAddressWithoutItsSlash) {
  StandIn stand_in;
  // The same body answers both requests, so the history read gets neither a name nor matches.
  stand_in.answer(200, R"({"players":[]})");
  start_claimed(stand_in.base() + "/", "s3cret");
  open_hall();
  choose("scope", "global");
  ASSERT_TRUE(test_support::wait_for([&] { return stand_in.seen().size() == 2; }));
  ASSERT_TRUE(wait_for_hall());
  // The board is asked for first and the history second, and both must carry the chosen period.
  EXPECT_EQ(stand_in.seen()[0].target, "/api/leaderboard?period=all");
  EXPECT_EQ(stand_in.seen()[1].target, "/api/history?period=all");
  for (const auto& r : stand_in.seen()) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.headers.value("authorization"), "Bearer s3cret");
    // A read has no body, so it must not announce the type of one.
    EXPECT_FALSE(r.headers.contains("content-type"));
  }
  // The history's answer had no name, but a token was handed over.
  EXPECT_EQ(summary(), "Все игроки: партий в этом срезе нет.");
}

// Holding the replies lets the test look at the board while the history is still open. A reply
// with odd entries is used as far as it goes; one whose list is no list counts as failed.
TEST_F(HallTest, HostileBoardAndHistoryReplies) {
  StandIn stand_in;
  start_claimed(stand_in.base());
  stand_in.set_mode(StandIn::Mode::hold);
  open_hall();
  choose("scope", "global");
  ASSERT_TRUE(test_support::wait_for([&] { return stand_in.held() == 1; }));
  // The rating 1016.6 is cut to 1016 and the text "3" is read as 3. The bare 5 is skipped and
  // takes no number. The second player has no usable name or rating, so both are left blank, and
  // true counts as no wins.
  stand_in.release(test_support::http_reply(200, R"({"players":[
      {"name":"Рита","rating":1016.6,"wins_easy":"3","losses_hard":2},
      5, {"name":{"x":1}, "rating":-3, "wins_medium":true},
      {"name":"Ян","rating":990,"wins_hard":2,"verified_wins_hard":2,"verified_wins_easy":"9"}]})"));
  ASSERT_TRUE(test_support::wait_for([&] { return stand_in.held() == 1; }));
  // Only the wins the portal played again earn the mark.
  EXPECT_EQ(lines(),
            (QStringList{"1. Рита · 1016 · Л 3/0 · С 0/0 · Т 0/2", "2.  ·  · Л 0/0 · С 0/0 · Т 0/0",
                         "3. Ян · 990 · Л 0/0 · С 0/0 · Т 2/0 · ✓ 2"}));
  // Only objects count as matches, which leaves three of the five. The one with a null result is a
  // loss, hence 1 win, 2 losses and 33%.
  stand_in.release(test_support::http_reply(200, R"({"name":"Рита","matches":[
      {"result":"win"}, 3, "loss", {"result":"loss"}, {"result":null}]})"));
  ASSERT_TRUE(wait_for_hall());
  EXPECT_EQ(summary(), "Ваш счёт, Рита: 3 партий, 1 побед, 2 поражений, 33% побед.");
  EXPECT_EQ(find<ui::Chart>(hall(), "chart")->wins(), (std::vector<int>{1, 1, 1}));

  // A history that fails leaves the board in the list and says so.
  choose("period", "week");
  ASSERT_TRUE(test_support::wait_for([&] { return stand_in.held() == 1; }));
  stand_in.release(test_support::http_reply(200, R"({"players":[{"name":"Рита"}]})"));
  ASSERT_TRUE(test_support::wait_for([&] { return stand_in.held() == 1; }));
  stand_in.release(test_support::http_reply(200, R"({"matches":"none"})"));
  ASSERT_TRUE(wait_for_hall());
  EXPECT_EQ(status(), "Портал не ответил.");
  EXPECT_EQ(lines(), QStringList{"1. Рита ·  · Л 0/0 · С 0/0 · Т 0/0"});
  // The summary still shows the earlier slice, because the failed history brought nothing to put
  // in its place.
  EXPECT_EQ(summary(), "Ваш счёт, Рита: 3 партий, 1 побед, 2 поражений, 33% побед.");
}

TEST_F(HallTest, ABoardAsLargeAsAReplyMayBeListsItsFirstPlayers) {
  // Thousands of players in the largest reply the client takes, with what is no player among
  // them: the list holds the first BOARD_LINES_MAX players, in order, and none after them.
  QByteArray board = "{\"players\":[";
  int players = 0;
  // Stops 200 bytes short of the limit. One round adds well under that, so the closing brackets
  // still fit and the reply stays within what the client takes.
  while (board.size() < portal::MAX_REPLY_BYTES - 200) {
    // Two entries that are no players go in before every fifth player. If they took up numbers or
    // places, the last line below would not be player 499.
    if (players % 5 == 1) board += "0,\"x\",";
    board += QStringLiteral(R"({"name":"Игрок %1","rating":%2,"wins_easy":1},)")
                 .arg(players)
                 .arg(1000 + players)
                 .toUtf8();
    ++players;
  }
  // Removes the comma after the last player, which would make the JSON invalid.
  board.chop(1);
  board += "]}";
  // Makes sure the board really is much longer than the list; otherwise the cut would go untested.
  ASSERT_GT(players, 2 * ui::Hall::BOARD_LINES_MAX);
  StandIn stand_in;
  start_claimed(stand_in.base());
  stand_in.set_mode(StandIn::Mode::hold);
  open_hall();
  choose("scope", "global");
  ASSERT_TRUE(test_support::wait_for([&] { return stand_in.held() == 1; }));
  stand_in.release(test_support::http_reply(200, board));
  // The history request goes out only after the board was taken in, so once it is held the list is
  // ready to be read.
  ASSERT_TRUE(test_support::wait_for([&] { return stand_in.held() == 1; }));
  const QStringList listed = lines();
  ASSERT_EQ(listed.size(), ui::Hall::BOARD_LINES_MAX);
  EXPECT_EQ(listed.front(), "1. Игрок 0 · 1000 · Л 1/0 · С 0/0 · Т 0/0");
  EXPECT_EQ(listed.back(), "500. Игрок 499 · 1499 · Л 1/0 · С 0/0 · Т 0/0");
  EXPECT_EQ(status(), "");
  stand_in.release(test_support::http_reply(200, R"({"name":"Рита","matches":[]})"));
  ASSERT_TRUE(wait_for_hall());
  // An empty history changes the summary and the curve but must leave the board's list alone.
  EXPECT_EQ(lines(), listed);
}

// A failed board must not wipe the screen. The local summary and lines stay in view and only the
// status tells of the failure.
TEST_F(HallTest, ABoardThatFailsKeepsWhatTheScreenShowedAndAsksForNoHistory) {
  StandIn stand_in;
  start_claimed(stand_in.base());
  open_hall({record(now() - 5, "win", "hard")});
  const QString local_summary = summary();
  const QStringList local_lines = lines();
  struct Case {
    const char* what;
    QByteArray raw;
  };
  // The 201 row has a sound body, so it fails by its status alone. The huge one is valid JSON
  // padded with 2 MiB of blanks, so it fails by its size alone.
  const QList<Case> cases = {
      {"a server error", test_support::http_reply(500, R"({"players":[]})")},
      {"201", test_support::http_reply(201, R"({"players":[]})")},
      {"not an object", test_support::http_reply(200, R"([{"name":"x"}])")},
      {"players of the wrong type", test_support::http_reply(200, R"({"players":"Рита"})")},
      {"not JSON", test_support::http_reply(200, "<html>")},
      {"a huge body",
       test_support::http_reply(200, "{\"players\":[" + QByteArray(2 << 20, ' ') + "]}")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stand_in.set_mode(StandIn::Mode::reply, c.raw);
    const qsizetype before = stand_in.seen().size();
    choose("scope", "global");
    ASSERT_TRUE(wait_for_hall());
    EXPECT_EQ(status(), "Портал не ответил.");
    EXPECT_EQ(summary(), local_summary);
    EXPECT_EQ(lines(), local_lines);
    // Exactly one request more than before the click: the board. The history would be pointless
    // without it.
    EXPECT_EQ(stand_in.seen().size(), before + 1);  // no history asked for
    // Goes back to the local view, so that the next row starts a new load when it turns global.
    choose("scope", "local");
  }
}

TEST_F(HallTest, TimeOutsSayThePortalDidNotAnswer) {
  StandIn stand_in;
  stand_in.set_mode(StandIn::Mode::trickle,
                    "HTTP/1.1 200 OK\r\nContent-Length: 90000\r\n\r\n{\"players\":[");
  start_claimed(stand_in.base());
  open_hall();
  choose("scope", "global");
  // Makes sure the reply has begun, so the time-out strikes a transfer that is under way and not a
  // connection still being made.
  ASSERT_TRUE(test_support::wait_for([&] { return stand_in.trickled() >= 3; }));
  clock.advance(7.9);
  EXPECT_EQ(status(), "Загружаю общий топ…");
  clock.advance(0.1);
  // No reply is awaited here: moving the clock to 8.0 seconds is itself enough to end the request
  // and write the status.
  EXPECT_EQ(status(), "Портал не ответил.");
  EXPECT_FALSE(hall_waiting());
}

TEST_F(HallTest, TurningLocalWhileTheBoardLoadsCancelsItAndNoReplyFollows) {
  StandIn stand_in;
  stand_in.set_mode(StandIn::Mode::hold);
  start_claimed(stand_in.base());
  open_hall({record(now() - 5, "win", "hard")});
  choose("scope", "global");
  ASSERT_TRUE(test_support::wait_for([&] { return stand_in.held() == 1; }));
  choose("scope", "local");
  // Turning local has to clear the job, the client and the status at once, not when the cancelled
  // request would have ended.
  EXPECT_EQ(hall().job(), "");
  EXPECT_FALSE(hall_waiting());
  EXPECT_EQ(status(), "");
  EXPECT_EQ(lines(), QStringList{"1. Победа · сложная"});
  stand_in.release(test_support::http_reply(200, R"({"players":[{"name":"Чужой"}]})"));
  // Waits out the whole 100, so a reply that slipped through, or a history request after it, would
  // have time to show.
  test_support::wait_for([] { return false; }, 100);
  EXPECT_EQ(lines(), QStringList{"1. Победа · сложная"});
  EXPECT_EQ(stand_in.seen().size(), 1);
}

// Closing differs from turning local: the loading status is left as it was. The late board must
// neither change the list of the hidden hall nor set off the history request.
TEST_F(HallTest, RepliesThatComeWhileTheHallIsClosedAreDropped) {
  StandIn stand_in;
  stand_in.set_mode(StandIn::Mode::hold);
  start_claimed(stand_in.base());
  open_hall();
  choose("scope", "global");
  ASSERT_TRUE(test_support::wait_for([&] { return stand_in.held() == 1; }));
  const QStringList shown = lines();
  click(find<QPushButton>(hall(), "hall_close"));
  EXPECT_TRUE(hall().isHidden());
  EXPECT_FALSE(menu().isHidden());
  stand_in.release(test_support::http_reply(200, R"({"players":[{"name":"Чужой"}]})"));
  ASSERT_TRUE(wait_for_hall());
  EXPECT_EQ(stand_in.seen().size(), 1);
  EXPECT_EQ(lines(), shown);
  EXPECT_EQ(status(), "Загружаю общий топ…");
}

TEST_F(HallTest, AnAddressNoRequestCanGoToSaysSoAndAnEmptyOneAsksForOne) {
  start();
  // Set directly on the player, since the gate would refuse an address without a scheme. The hall
  // has to cope with it alone and fail without waiting.
  main->player.portal = "portal.tarvel.games";
  open_hall();
  choose("scope", "global");
  EXPECT_EQ(status(), "Портал не ответил.");
  EXPECT_FALSE(hall_waiting());
  click(find<QPushButton>(hall(), "hall_close"));
  main->player.portal.clear();
  // The controller hands over the default then; only the hall's own open() can get none.
  hall().open({}, " / ", {});
  EXPECT_EQ(status(), "Укажите адрес портала на экране имени.");
  EXPECT_TRUE(lines().isEmpty());
  EXPECT_TRUE(find<ui::Chart>(hall(), "chart")->wins().empty());
}

TEST_F(HallTest, EscDoesNothingOnTheHallAndItStaysAboveTheMenu) {
  start();
  open_hall();
  press(Qt::Key_Escape);
  EXPECT_FALSE(hall().isHidden());
  EXPECT_FALSE(modal_shown());
  // Space on the hall never presses the menu's button beneath it.
  press(Qt::Key_Space, false, " ");
  EXPECT_FALSE(hall().isHidden());
  EXPECT_EQ(main->phase(), Phase::menu);
  click(find<QPushButton>(hall(), "hall_close"));
  EXPECT_TRUE(hall().isHidden());
}

}  // namespace

namespace {

// A long history drawn by the chart against every point drawn as it is: the thinned line
// leaves the same picture (antialiasing aside).
TEST(Chart, ALongHistoryLooksTheSameAsEveryPointDrawn) {
  std::vector<PlayerResult> rows;
  std::uint32_t x = 12345;
  for (int i = 0; i < 20000; ++i) {
    // The sum wraps at 32 bits, so the sequence is the same on each run and platform. The top four
    // bits give 0 to 15, and values below 5 are wins, roughly 5 in 16.
    x = x * 1664525u + 1013904223u;
    rows.push_back((x >> 28) < 5 ? PlayerResult::win : PlayerResult::loss);
  }
  ui::Chart chart;
  chart.resize(300, 220);
  chart.plot(rows);
  const QImage drawn = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);

  QImage reference(chart.size(), QImage::Format_RGB32);
  {
    // The painter lives in a block of its own, so it has finished with the image before the pixels
    // are read.
    QPainter p(&reference);
    p.fillRect(reference.rect(), QColor::fromRgb(0x171d27));
    const QRectF box = ui::Chart::plot_box(chart.size());
    p.setPen(QPen(QColor::fromRgb(0x313a4b), 1));
    p.drawLine(box.topLeft(), box.bottomLeft());
    p.drawLine(box.bottomLeft(), box.bottomRight());
    // Switched on after the axes are drawn, so those stay crisp and only the curves get blended
    // edges.
    p.setRenderHint(QPainter::Antialiasing);
    // Running totals never fall, so the last value of each curve is its highest.
    const int peak = std::max(chart.wins().back(), chart.losses().back());
    // The losses come second and cover the wins where the two meet, in the same order as the chart
    // draws them.
    for (const auto& [counts, colour] :
         {std::pair{&chart.wins(), 0x5fbf7a}, std::pair{&chart.losses(), 0xe15b5b}}) {
      QPolygonF line;
      const std::size_t n = counts->size();
      for (std::size_t i = 0; i < n; ++i) {
        // Spreads the points evenly from the left edge to the right; dividing by n - 1 needs at
        // least two rows. With 20000 points on 262 pixels, some 76 share each column, which is
        // what makes thinning possible.
        line << QPointF(box.left() + box.width() * double(i) / double(n - 1),
                        box.bottom() - box.height() * (*counts)[i] / peak);
      }
      p.setPen(
          QPen(QColor::fromRgb(QRgb(colour)), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(line);
    }
  }
  // Every pixel that clearly belongs to a line in one picture has a pixel of the same line within
  // one pixel in the other: the two differ only in how the edges are blended.
  auto line_of = [](const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    for (const QRgb line : {QRgb(0x5fbf7a), QRgb(0xe15b5b)}) {
      const QColor l = QColor::fromRgb(line);
      // Allows a total difference of less than 40 over the three channels, so lightly blended
      // pixels still count. The two line colours are 261 apart, so no pixel can pass for both.
      if (std::abs(c.red() - l.red()) + std::abs(c.green() - l.green()) +
              std::abs(c.blue() - l.blue()) <
          40) {
        return line;
      }
    }
    // Zero stands for no line. It can't be mistaken for a line, as neither colour is black.
    return QRgb(0);
  };
  int strays = 0;
  int line_pixels = 0;
  // Compares both ways round: one pass finds strokes the chart drew without need, the other finds
  // strokes that thinning lost.
  for (const auto& [one, other] : {std::pair<const QImage*, const QImage*>{&drawn, &reference},
                                   std::pair<const QImage*, const QImage*>{&reference, &drawn}}) {
    // Leaves out a border of one pixel, so the neighbours looked at below always lie inside the
    // picture.
    for (int y = 1; y + 1 < one->height(); ++y) {
      for (int x = 1; x + 1 < one->width(); ++x) {
        const QRgb line = line_of(*one, x, y);
        if (!line) continue;
        ++line_pixels;
        bool near = false;
        for (int dy = -1; dy <= 1 && !near; ++dy)
          for (int dx = -1; dx <= 1 && !near; ++dx) near = line_of(*other, x + dx, y + dy) == line;
        // Adds one when no pixel of the same line was found among the nine around this place.
        strays += !near;
      }
    }
  }
  // Guards the check below: two pictures without any lines would have no strays either.
  EXPECT_GT(line_pixels, 500);
  EXPECT_EQ(strays, 0);
}

}  // namespace
