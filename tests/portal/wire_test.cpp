// The portal's replies read as values: the numeric rule, the shapes that count as success, and
// what a hostile body turns into.
#include "portal/wire.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <limits>

#include "rules/vocabulary.h"

namespace {

using portal::BoardRow;
using portal::Claim;
using portal::RatingChange;

QJsonValue json_value(const char* text) {
  // A one-element array lets any JSON value, also a bare number, be parsed.
  return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

TEST(WholeNumber, IsCutTowardZeroAndKeptWithinIntRange) {
  struct Case {
    const char* json;
    std::optional<int> expected;
  };
  const Case cases[] = {
      {"1234", 1234},
      {"1234.7", 1234},
      {"0", 0},
      {"-0.5", 0},
      {"0.999", 0},
      {"2147483647", 2147483647},
      {"2147483647.9", 2147483647},
      {"2147483648", std::nullopt},
      {"-1", std::nullopt},
      {"3e9", std::nullopt},
      {"1e300", std::nullopt},
      {"-1e300", std::nullopt},
      {"\"1000\"", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
      {"[1]", std::nullopt},
      {"{\"v\":1}", std::nullopt},
  };
  for (const Case& c : cases) {
    const QJsonValue v = json_value(c.json);
    EXPECT_EQ(portal::whole_number(v), c.expected) << c.json;
  }
  EXPECT_EQ(portal::whole_number(QJsonValue(QJsonValue::Undefined)), std::nullopt);
}

TEST(ClaimReply, SucceedsOnlyWith201AndAllThreeFields) {
  struct Case {
    int status;
    const char* body;
    std::optional<Claim> expected;
  };
  const Claim lena{"Лена", "t0k", 1000};
  const Case cases[] = {
      {201, R"({"name":"Лена","token":"t0k","rating":1000})", lena},
      {201, R"({"name":"Лена","token":"t0k","rating":1234.7,"extra":[1,2]})",
       Claim{"Лена", "t0k", 1234}},
      {200, R"({"name":"Лена","token":"t0k","rating":1000})", std::nullopt},
      {302, R"({"name":"Лена","token":"t0k","rating":1000})", std::nullopt},
      {201, R"({"name":"Лена","token":"t0k","rating":3e9})", std::nullopt},
      {201, R"({"name":"Лена","token":"t0k","rating":1e300})", std::nullopt},
      {201, R"({"name":"Лена","token":"t0k","rating":-5})", std::nullopt},
      {201, R"({"name":"Лена","token":"t0k","rating":"1000"})", std::nullopt},
      {201, R"({"name":"Лена","token":"t0k"})", std::nullopt},
      {201, R"({"name":"Лена","rating":1000})", std::nullopt},
      {201, R"({"token":"t0k","rating":1000})", std::nullopt},
      {201, R"({"name":"","token":"t0k","rating":1000})", std::nullopt},
      {201, R"({"name":"Лена","token":"","rating":1000})", std::nullopt},
      {201, R"({"name":42,"token":"t0k","rating":1000})", std::nullopt},
      {201, R"({"name":"Лена","token":{"t":1},"rating":1000})", std::nullopt},
      {201, R"(["name","token","rating"])", std::nullopt},
      {201, "not json at all", std::nullopt},
      {201, "", std::nullopt},
      {201, "{\"name\":\"\xff\xfe\",\"token\":\"t\",\"rating\":1}", std::nullopt},
      {201, R"({"name":"Лена","token":"t0k","rating":1000)", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(portal::parse_claim(c.status, c.body), c.expected) << c.status << " " << c.body;
  }
}

TEST(ClaimReply, ANameOrTokenIsTakenAsTextExactly) {
  const QString name = QStringLiteral("\uFEFFЛена \u00a0");
  const QString token = QStringLiteral("\uFEFF\"quoted\\ token\"");
  const QByteArray body =
      QJsonDocument(QJsonObject{{"name", name}, {"token", token}, {"rating", 1000}}).toJson();
  const auto claim = portal::parse_claim(201, body);
  ASSERT_TRUE(claim);
  EXPECT_EQ(claim->name, name);
  EXPECT_EQ(claim->token, token);
}

TEST(ErrorText, IsANonEmptyStringErrorOfAnObject) {
  EXPECT_EQ(portal::error_text(R"({"error":"Это имя занято"})"), QStringLiteral("Это имя занято"));
  EXPECT_EQ(portal::error_text(R"({"error":""})"), QString());
  EXPECT_EQ(portal::error_text(R"({"error":404})"), QString());
  EXPECT_EQ(portal::error_text(R"(["error"])"), QString());
  EXPECT_EQ(portal::error_text("<html>502</html>"), QString());
}

TEST(ReportReply, NeedsStatus200AndBothWholeNumbers) {
  struct Case {
    int status;
    const char* body;
    std::optional<RatingChange> expected;
  };
  const Case cases[] = {
      {200, R"({"rating_before":1000,"rating":1016})", RatingChange{1000, 1016}},
      {200, R"({"rating_before":1000.9,"rating":1234.7})", RatingChange{1000, 1234}},
      {201, R"({"rating_before":1000,"rating":1016})", std::nullopt},
      {200, R"({"rating":1016})", std::nullopt},
      {200, R"({"rating_before":1000})", std::nullopt},
      {200, R"({"rating_before":1000,"rating":3e9})", std::nullopt},
      {200, R"({"rating_before":1e300,"rating":1016})", std::nullopt},
      {200, R"({"rating_before":"1000","rating":1016})", std::nullopt},
      {200, R"({"rating_before":1000,"rating":null})", std::nullopt},
      {200, "[]", std::nullopt},
      {200, "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(portal::parse_report(c.status, c.body), c.expected) << c.body;
  }
}

// Whether the report counted: said only by a boolean false, with one of three words for why.
// An older portal sends neither field, and a hostile one anything at all; neither may turn a
// counted report into an uncounted one by a word this build does not know.
TEST(ReportReply, SaysWhetherItCountedAndWhyNot) {
  using Reason = portal::Counting::Reason;
  struct Case {
    const char* fields;
    portal::Counting counting;
  };
  const Case cases[] = {
      {"", {true, Reason::none}},
      {R"(,"rated":true)", {true, Reason::none}},
      {R"(,"rated":true,"reason":"practice")", {true, Reason::none}},
      {R"(,"rated":false,"reason":"practice")", {false, Reason::practice}},
      {R"(,"rated":false,"reason":"copy")", {false, Reason::copy}},
      {R"(,"rated":false,"reason":"unverified")", {false, Reason::unverified}},
      {R"(,"rated":false,"reason":"voided")", {false, Reason::voided}},
      {R"(,"rated":false)", {false, Reason::none}},
      {R"(,"rated":false,"reason":"cheat")", {false, Reason::none}},
      {R"(,"rated":false,"reason":"Practice")", {false, Reason::none}},
      {R"(,"rated":false,"reason":["copy"])", {false, Reason::none}},
      {R"(,"rated":false,"reason":null)", {false, Reason::none}},
      {R"(,"rated":"false","reason":"copy")", {true, Reason::none}},
      {R"(,"rated":0,"reason":"copy")", {true, Reason::none}},
      {R"(,"rated":null,"reason":"copy")", {true, Reason::none}},
      {R"(,"reason":"copy")", {true, Reason::none}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    const QByteArray body = QByteArray(R"({"rating_before":646,"rating":646)") + c.fields + "}";
    EXPECT_EQ(portal::parse_report(200, body), (RatingChange{646, 646, c.counting}));
    // A match of the history carries the same two fields.
    const auto history =
        portal::parse_history(200, QByteArray(R"({"matches":[{"result":"win")") + c.fields + "}]}");
    ASSERT_TRUE(history);
    ASSERT_EQ(history->matches.size(), 1u);
    EXPECT_EQ(portal::counting_of(history->matches[0]), c.counting);
  }
}

// Every test reads all the rows but the one about how many are read.
constexpr std::size_t ALL = std::numeric_limits<std::size_t>::max();

TEST(BoardReply, ShowsEachValueAsTextAndSkipsWhatIsNoPlayer) {
  const auto rows = portal::parse_board(200, R"({"players":[
      {"name":"Рита","rating":1016,"wins_easy":1,"losses_easy":0,"wins_medium":2,
       "losses_medium":3,"wins_hard":4,"losses_hard":5,"verified_wins_easy":1,
       "verified_wins_hard":3},
      7, "x", null, [1],
      {"name":12,"rating":"высокий","wins_easy":"много","losses_hard":1234.7,
       "verified_wins_medium":"x"},
      {"rating":true,"wins_easy":-1,"wins_medium":3e9,"losses_medium":{"a":1},
       "verified_wins_easy":2147483647,"verified_wins_medium":2147483647,
       "verified_wins_hard":-4}]})",
                                        ALL);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0], (BoardRow{"Рита", "1016", "1", "0", "2", "3", "4", "5", 4}));
  EXPECT_EQ((*rows)[1], (BoardRow{"12", "высокий", "много", "0", "0", "0", "0", "1234", 0}));
  EXPECT_EQ((*rows)[2], (BoardRow{"", "", "0", "0", "0", "0", "0", "0", 1 << 30}));
}

TEST(BoardReply, AMissingListIsEmptyAndAWrongOneAFailure) {
  for (const std::size_t most : {ALL, std::size_t(0), std::size_t(1)}) {
    SCOPED_TRACE(most);
    EXPECT_EQ(portal::parse_board(200, "{}", most), std::vector<BoardRow>{});
    EXPECT_EQ(portal::parse_board(200, R"({"players":[]})", most), std::vector<BoardRow>{});
    EXPECT_EQ(portal::parse_board(200, R"({"players":"all"})", most), std::nullopt);
    EXPECT_EQ(portal::parse_board(200, R"({"players":{"0":{}}})", most), std::nullopt);
    EXPECT_EQ(portal::parse_board(500, R"({"players":[]})", most), std::nullopt);
    EXPECT_EQ(portal::parse_board(200, "[]", most), std::nullopt);
    // Broken JSON past the rows that would be read is still broken JSON.
    EXPECT_EQ(portal::parse_board(200, R"({"players":[{"name":"Рита"},{"name":)", most),
              std::nullopt);
  }
}

TEST(BoardReply, ReadsOnlyTheFirstRowsOfALongList) {
  // A list as long as the largest reply holds, with what is no player among the rows and
  // hostile values past the ones read: the first `most` players come out as a full read gives
  // them, in order, and nothing past them.
  QByteArray body = "{\"players\":[";
  int players = 0;
  while (body.size() < portal::MAX_REPLY_BYTES - 200) {
    if (players % 7 == 3) body += "7,null,\"x\",[1],";
    body += QStringLiteral(R"({"name":"Игрок %1","rating":%2,"wins_easy":%3,"losses_hard":"%4",)"
                           R"("verified_wins_easy":%5},)")
                .arg(players)
                .arg(1000 + players % 500)
                .arg(players % 9)
                .arg(players % 4 ? "много" : "1")
                .arg(players % 3)
                .toUtf8();
    ++players;
  }
  body += R"({"name":{"x":[1,2]},"rating":-1,"wins_easy":1e300}]})";
  ++players;
  ASSERT_LE(body.size(), portal::MAX_REPLY_BYTES);
  const auto all = portal::parse_board(200, body, ALL);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), std::size_t(players));
  EXPECT_EQ(all->back(), (BoardRow{"", "", "0", "0", "0", "0", "0", "0", 0}));
  struct Case {
    std::size_t most;
    std::size_t read;
  };
  const std::size_t n = std::size_t(players);
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{3, 3}, Case{4, 4}, Case{500, 500},
                       Case{n - 1, n - 1}, Case{n, n}, Case{n + 1, n}}) {
    SCOPED_TRACE(c.most);
    const auto rows = portal::parse_board(200, body, c.most);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), c.read);
    EXPECT_TRUE(std::equal(rows->begin(), rows->end(), all->begin()));
  }
  const auto first = portal::parse_board(200, body, 500);
  EXPECT_EQ((*first)[3], (BoardRow{"Игрок 3", "1003", "3", "0", "0", "0", "0", "много", 0}));
  EXPECT_EQ((*first)[4], (BoardRow{"Игрок 4", "1004", "4", "0", "0", "0", "0", "1", 1}));
  EXPECT_EQ((*first)[499], (BoardRow{"Игрок 499", "1499", "4", "0", "0", "0", "0", "много", 1}));
}

TEST(HistoryReply, KeepsTheOrderAndTheNameAndSkipsNonObjects) {
  const auto h = portal::parse_history(
      200, R"({"name":"Рита","matches":[{"result":"win"},1,{"result":"loss"},"win",{}]})");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->name, QStringLiteral("Рита"));
  ASSERT_EQ(h->matches.size(), 3u);
  EXPECT_EQ(h->matches[0].value("result").toString(), QStringLiteral("win"));
  EXPECT_EQ(h->matches[1].value("result").toString(), QStringLiteral("loss"));
  EXPECT_TRUE(h->matches[2].isEmpty());

  const auto nameless = portal::parse_history(200, R"({"name":7})");
  ASSERT_TRUE(nameless);
  EXPECT_EQ(nameless->name, QString());
  EXPECT_TRUE(nameless->matches.empty());
  EXPECT_FALSE(portal::parse_history(200, R"({"matches":"win"})"));
  EXPECT_FALSE(portal::parse_history(404, R"({"matches":[]})"));
}

TEST(Addresses, TrailingSlashesGoAndOnlyHttpBasesAreUsable) {
  EXPECT_EQ(portal::strip_slashes("http://a.b///"), QStringLiteral("http://a.b"));
  EXPECT_EQ(portal::strip_slashes("http://a.b/club/"), QStringLiteral("http://a.b/club"));
  EXPECT_EQ(portal::strip_slashes("///"), QString());
  struct Case {
    const char* address;
    bool usable;
  };
  const Case cases[] = {
      {"http://127.0.0.2:8787", true},
      {"https://portal.tarvel.games", true},
      {"https://club.example/tarvel", true},
      {"http://[::1]:8787", true},
      {"ftp://portal.tarvel.games", false},
      {"file:///etc", false},
      {"portal.tarvel.games", false},
      {"HTTP://portal.tarvel.games", false},
      {"http://", false},
      {"http://host?x=1", false},
      {"http://host#top", false},
      {"http://user:secret@host", false},
      {"http://ho st", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(portal::usable_base(c.address), c.usable) << c.address;
  EXPECT_EQ(portal::host_of("https://portal.tarvel.games"), QStringLiteral("portal.tarvel.games"));
}

TEST(RequestBodies, CarryTheFieldsThePortalReads) {
  const QJsonObject claim = *portal::parse_object(portal::claim_body(" Лена", "2.2"));
  EXPECT_EQ(claim,
            (QJsonObject{{"name", " Лена"}, {"client", portal::CLIENT_KIND}, {"version", "2.2"}}));
  const QJsonObject report = *portal::parse_object(portal::report_body(
      {true, "2.2", 4294967295u, 17, 123456, Size::XXL, Level::hard, std::nullopt}));
  EXPECT_EQ(report, (QJsonObject{{"result", "win"},
                                 {"version", "2.2"},
                                 {"match_id", "4294967295-17-123456"},
                                 {"seed", "4294967295"},
                                 {"size", "XXL"},
                                 {"level", "hard"},
                                 {"client", portal::CLIENT_KIND}}));
  // The proof rides beside the protocol's fields, its decisions as their compact text.
  Proof proof;
  proof.setup.size = Size::L;
  proof.setup.player_count = 3;
  proof.setup.level = Level::medium;
  proof.setup.difficulty = Character::master;
  proof.setup.fog = true;
  proof.decisions = {{RecordedAction::Kind::act, HumanAction::tap(4), 0},
                     {RecordedAction::Kind::act, HumanAction::request_end(), 3}};
  const QJsonObject proved = *portal::parse_object(
      portal::report_body({true, "2.2", 5, 2, 10, Size::L, Level::medium, proof}));
  EXPECT_EQ(proved.value("proof").toObject(), (QJsonObject{{"format", 2},
                                                           {"engine", ENGINE_SIGNATURE},
                                                           {"size", "L"},
                                                           {"colours", 3},
                                                           {"level", "medium"},
                                                           {"character", "master"},
                                                           {"fog", true},
                                                           {"symmetry", false},
                                                           {"first", 0},
                                                           {"decisions", "t4 +3 e"}}));
  EXPECT_EQ(portal::parse_object(
                portal::report_body({false, "2.2", 0, 1, 0, Size::S, Level::easy, std::nullopt}))
                ->value("result"),
            QJsonValue("loss"));
}

}  // namespace

// ---- The map of the day.

namespace {

constexpr char kId[] = "AbCdEfGhIjKlMnOpQrStUv";

QByteArray with(QJsonObject base, const QJsonObject& changes, const QStringList& drop = {}) {
  for (auto it = changes.begin(); it != changes.end(); ++it) base.insert(it.key(), it.value());
  for (const QString& key : drop) base.remove(key);
  return QJsonDocument(base).toJson(QJsonDocument::Compact);
}

const QJsonObject kDay{{"date", "2026-01-05"},
                       {"map_seed", 3127843},
                       {"engine", "091fb0878b170471"},
                       {"seconds_left", 50400},
                       {"attempt", "done"},
                       {"attempt_id", kId},
                       {"result", "win"},
                       {"round", 12},
                       {"place", 3},
                       {"streak", 2}};

TEST(DailyReply, TheDayNeedsItsDateSeedEngineAndTimeAndReadsTheRestAsOffered) {
  struct Case {
    const char* what;
    QByteArray body;
    bool read;
    const char* attempt;  // as read
  };
  const Case cases[] = {
      {"whole", with(kDay, {}), true, "done"},
      {"no token", with(kDay, {}, {"attempt", "attempt_id", "result", "round", "place", "streak"}),
       true, ""},
      {"a word of no attempt", with(kDay, {{"attempt", "won"}}), true, ""},
      {"done without a result", with(kDay, {{"result", "draw"}}), true, "open"},
      {"no date", with(kDay, {}, {"date"}), false, ""},
      {"not a real date", with(kDay, {{"date", "2026-02-30"}}), false, ""},
      {"a seed past 32 bits", with(kDay, {{"map_seed", 4294967296.0}}), false, ""},
      {"a fractional seed", with(kDay, {{"map_seed", 1.5}}), false, ""},
      {"a seed as text", with(kDay, {{"map_seed", "3127843"}}), false, ""},
      {"no engine", with(kDay, {}, {"engine"}), false, ""},
      {"a negative time", with(kDay, {{"seconds_left", -1}}), false, ""},
      {"not an object", "[1,2]", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto day = portal::parse_daily(200, c.body);
    ASSERT_EQ(day.has_value(), c.read);
    if (!day) continue;
    EXPECT_EQ(day->day, *daily_parse_date("2026-01-05"));
    EXPECT_EQ(day->attempt, QString::fromUtf8(c.attempt));
  }
  EXPECT_FALSE(portal::parse_daily(201, with(kDay, {})));
  // An attempt id that could not stand in a path is no id.
  EXPECT_EQ(portal::parse_daily(200, with(kDay, {{"attempt_id", "../x"}}))->attempt_id, "");
}

const QJsonObject kStart{{"attempt_id", kId},
                         {"date", "2026-01-05"},
                         {"map_seed", 3127843},
                         {"engine", "091fb0878b170471"},
                         {"step", 3},
                         {"decisions", "t4 t9 +2 e"},
                         {"draws", QJsonArray{0, 4294967295.0, 123456}},
                         {"over", false},
                         {"seconds_left", 136800}};

TEST(DailyStartReply, HoldsTheAttemptItsDecisionsAndEveryDrawExactly) {
  const auto start = portal::parse_daily_start(200, with(kStart, {}));
  ASSERT_TRUE(start);
  EXPECT_EQ(start->attempt_id, kId);
  EXPECT_EQ(start->step, 3);
  ASSERT_EQ(start->decisions.size(), 3u);
  EXPECT_EQ(start->decisions[2].step, 2);
  EXPECT_EQ(start->draws, (std::vector<std::uint32_t>{0, 4294967295u, 123456}));
  EXPECT_FALSE(start->over);

  struct Case {
    const char* what;
    QByteArray body;
  };
  const Case refused[] = {
      {"a step the decisions do not make", with(kStart, {{"step", 2}})},
      {"decisions that do not read", with(kStart, {{"decisions", "t4  t9"}})},
      {"a draw past 32 bits", with(kStart, {{"draws", QJsonArray{4294967296.0}}})},
      {"a negative draw", with(kStart, {{"draws", QJsonArray{-1}}})},
      {"a fractional draw", with(kStart, {{"draws", QJsonArray{0.5}}})},
      {"a draw as text", with(kStart, {{"draws", QJsonArray{"7"}}})},
      {"no draws", with(kStart, {}, {"draws"})},
      {"an id with a slash", with(kStart, {{"attempt_id", "a/b"}})},
      {"an empty id", with(kStart, {{"attempt_id", ""}})},
      {"over without a result", with(kStart, {{"over", true}, {"round", 4}})},
      {"over as a number", with(kStart, {{"over", 1}})},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(portal::parse_daily_start(200, c.body));
  }
  EXPECT_FALSE(portal::parse_daily_start(201, with(kStart, {})));
  const auto over = portal::parse_daily_start(
      200, with(kStart, {{"over", true}, {"result", "loss"}, {"round", 8}, {"place", 5}}));
  ASSERT_TRUE(over);
  EXPECT_EQ(over->result, PlayerResult::loss);
  EXPECT_EQ(over->place, 5);
}

TEST(DailyDecidedReply, IsTheAnswerOfTheStepSentAndNoOther) {
  const QJsonObject ok{{"step", 7},
                       {"next", 8},
                       {"draws", QJsonArray{17, 4000000000.0}},
                       {"over", false},
                       {"round", 9}};
  struct Case {
    const char* what;
    QByteArray body;
    int sent;
    bool read;
  };
  const Case cases[] = {
      {"the step sent", with(ok, {}), 7, true},
      {"another step", with(ok, {}), 6, false},
      {"a next that skips", with(ok, {{"next", 9}}), 7, false},
      {"over without a result", with(ok, {{"over", true}}), 7, false},
      {"over with one", with(ok, {{"over", true}, {"result", "win"}, {"place", 1}}), 7, true},
      {"no round", with(ok, {}, {"round"}), 7, false},
      {"a draw past 32 bits", with(ok, {{"draws", QJsonArray{1e10}}}), 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(portal::parse_daily_decided(200, c.body, c.sent).has_value(), c.read);
  }
  EXPECT_FALSE(portal::parse_daily_decided(409, with(ok, {}), 7));
}

TEST(DailyBoardReply, ReadsItsLinesAndTheOwnOneAndOnlyTheFirstOfALongList) {
  const QJsonObject me{{"place", 2}, {"name", "Лена"}, {"result", "open"}, {"streak", 0}};
  const QJsonArray lines{
      QJsonObject{{"place", 1}, {"name", "Вера"}, {"result", "win"}, {"round", 7}, {"streak", 3}},
      me, QJsonValue(5),
      QJsonObject{{"place", 3}, {"name", 42}, {"result", "draw"}, {"round", -4}}};
  const QByteArray body =
      with({{"date", "2026-01-05"}, {"final", false}, {"lines", lines}}, {{"me", me}});
  const auto board = portal::parse_daily_board(200, body, 100);
  ASSERT_TRUE(board);
  ASSERT_EQ(board->lines.size(), 3u);
  EXPECT_EQ(board->lines[0], (portal::DailyLine{1, "Вера", "win", 7, 3, ""}));
  // A word of no result reads as a line still playing; a number as a name is shown in digits.
  EXPECT_EQ(board->lines[2], (portal::DailyLine{3, "42", "open", 0, 0, ""}));
  ASSERT_TRUE(board->me);
  EXPECT_EQ(board->me->place, 2);
  EXPECT_EQ(portal::parse_daily_board(200, body, 1)->lines.size(), 1u);
  EXPECT_FALSE(portal::parse_daily_board(200, with({{"date", "x"}}, {}), 100));
  EXPECT_FALSE(portal::parse_daily_board(200, with({{"date", "2026-01-05"}, {"lines", 3}}, {}), 9));
}

TEST(DailyBoardReply, KeepsALinesReplayIdOnlyWhenItStandsInAPath) {
  struct Case {
    QJsonValue id;
    const char* kept;
  };
  const Case cases[] = {
      {"Q2xvc2VkQm9hcmRMaW5lXw", "Q2xvc2VkQm9hcmRMaW5lXw"},
      {"a-b_C", "a-b_C"},
      {"a/b", ""},
      {"../x", ""},
      {"", ""},
      {QString(65, 'x'), ""},
      {42, ""},
      {QJsonValue::Null, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept);
    const QJsonObject line{{"place", 1}, {"name", "Вера"}, {"result", "win"},
                           {"round", 7}, {"streak", 1},    {"replay_id", c.id}};
    const auto board = portal::parse_daily_board(
        200,
        with({{"date", "2026-01-05"}, {"final", true}, {"lines", QJsonArray{line}}},
             {{"me", line}}),
        10);
    ASSERT_TRUE(board);
    ASSERT_EQ(board->lines.size(), 1u);
    EXPECT_EQ(board->lines[0].replay_id, QString::fromUtf8(c.kept));
    EXPECT_EQ(board->me->replay_id, QString::fromUtf8(c.kept));
  }
}

QJsonObject setup_object(const MatchSetup& s) {
  const auto text = [](auto value) {
    const std::string_view key = Vocabulary::key(value);
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
  };
  return {{"size", text(s.size)},
          {"colours", s.player_count},
          {"level", text(s.level)},
          {"character", text(s.difficulty)},
          {"fog", s.fog},
          {"symmetry", s.symmetry},
          {"first_turn", s.first_turn}};
}

const std::int64_t kMonday = *daily_parse_date("2026-01-05");

const QJsonObject kMatchRecord{{"replay_id", "Q2xvc2VkQm9hcmRMaW5lXw"},
                               {"kind", "match"},
                               {"name", "Вера"},
                               {"result", "loss"},
                               {"round", 3},
                               {"at", 1767571200},
                               {"date", "2026-01-05"},
                               {"seed", "3127843"},
                               {"engine", ENGINE_SIGNATURE},
                               {"format", 2},
                               {"setup", QJsonObject{{"size", "M"},
                                                     {"colours", 3},
                                                     {"level", "medium"},
                                                     {"character", "firm"},
                                                     {"fog", true},
                                                     {"symmetry", false},
                                                     {"first_turn", 1}}},
                               {"decisions", "t4 t9 +2 e"}};

QJsonObject daily_record() {
  QJsonObject o = kMatchRecord;
  o["kind"] = "daily";
  o["result"] = "unfinished";
  o["seed"] = QString::number(daily_setup(kMonday).seed);
  o["setup"] = setup_object(daily_setup(kMonday));
  o["draws"] = QJsonArray{0, 4294967295.0, 7};
  return o;
}

TEST(ReplayReply, AMatchReadsAsItsSetupSeedDecisionsAndEnd) {
  const auto r = portal::parse_replay(200, with(kMatchRecord, {}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, portal::ReplayRecord::Kind::match);
  EXPECT_FALSE(r->foreign());
  EXPECT_EQ(r->name, "Вера");
  EXPECT_EQ(r->result, PlayerResult::loss);
  EXPECT_EQ(r->round, 3);
  const MatchSetup& s = r->record.setup;
  EXPECT_EQ(s.size, Size::M);
  EXPECT_EQ(s.player_count, 3);
  EXPECT_EQ(s.humans, 1);
  EXPECT_EQ(s.level, Level::medium);
  EXPECT_EQ(s.difficulty, Character::firm);
  EXPECT_TRUE(s.fog);
  EXPECT_FALSE(s.symmetry);
  EXPECT_EQ(s.first_turn, 1);
  EXPECT_EQ(s.seed, 3127843);
  EXPECT_FALSE(s.play_seed);
  EXPECT_EQ(r->record.revision, *proof_rules(2));
  EXPECT_EQ(r->record.actions, *parse_decisions("t4 t9 +2 e"));
  EXPECT_TRUE(r->draws.empty());
  // The seed as a number reads the same.
  EXPECT_EQ(portal::parse_replay(200, with(kMatchRecord, {{"seed", 3127843}}))->record.setup.seed,
            3127843);
  EXPECT_EQ(portal::parse_replay(200, with(kMatchRecord, {{"result", "win"}}))->result,
            PlayerResult::win);
}

TEST(ReplayReply, ADaysAttemptIsTheDaysMapWithEveryDraw) {
  const auto r = portal::parse_replay(200, with(daily_record(), {}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, portal::ReplayRecord::Kind::daily);
  EXPECT_EQ(r->day, kMonday);
  EXPECT_EQ(r->record.setup, daily_setup(kMonday));
  EXPECT_EQ(r->record.revision, RULES_REVISION);
  EXPECT_EQ(r->draws, (std::vector<std::uint32_t>{0, 4294967295u, 7}));
  // Left unfinished when its day ran out: no end to land on.
  EXPECT_FALSE(r->result);
  EXPECT_EQ(portal::parse_replay(200, with(daily_record(), {{"result", "win"}}))->result,
            PlayerResult::win);
}

TEST(ReplayReply, AnotherEnginesRecordIsOnlyTheirsWhateverElseItHolds) {
  const auto r = portal::parse_replay(
      200, with(kMatchRecord, {{"engine", "0000000000000000"}, {"setup", 5}, {"format", 99}},
                {"decisions", "seed", "result", "round"}));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->foreign());
  EXPECT_EQ(r->engine, "0000000000000000");
  EXPECT_TRUE(r->record.actions.empty());
}

TEST(ReplayReply, AnythingElseIsNoRecord) {
  QJsonObject many_colours = kMatchRecord.value("setup").toObject();
  many_colours["colours"] = 9;
  QJsonObject late_first = kMatchRecord.value("setup").toObject();
  late_first["first_turn"] = 3;
  QJsonObject no_size = kMatchRecord.value("setup").toObject();
  no_size["size"] = "Q";
  QJsonObject fog_word = kMatchRecord.value("setup").toObject();
  fog_word["fog"] = "yes";
  MatchSetup tuesday = daily_setup(kMonday + 1);
  tuesday.seed = daily_setup(kMonday).seed;
  struct Case {
    const char* what;
    QByteArray body;
    int status = 200;
  };
  const Case cases[] = {
      {"another status", with(kMatchRecord, {}), 404},
      {"not an object", "[1]"},
      {"not JSON", "<html>replay</html>"},
      {"no kind", with(kMatchRecord, {}, {"kind"})},
      {"a kind of no record", with(kMatchRecord, {{"kind", "replay"}})},
      {"no engine", with(kMatchRecord, {}, {"engine"})},
      {"an empty engine", with(kMatchRecord, {{"engine", ""}})},
      {"an engine as a number", with(kMatchRecord, {{"engine", 91}})},
      {"a format this build does not read", with(kMatchRecord, {{"format", 99}})},
      {"a format as text", with(kMatchRecord, {{"format", "2"}})},
      {"no seed", with(kMatchRecord, {}, {"seed"})},
      {"a negative seed", with(kMatchRecord, {{"seed", "-1"}})},
      {"a seed past 32 bits", with(kMatchRecord, {{"seed", "4294967296"}})},
      {"a seed with letters", with(kMatchRecord, {{"seed", "12a"}})},
      {"an empty seed", with(kMatchRecord, {{"seed", ""}})},
      {"a fractional seed", with(kMatchRecord, {{"seed", 1.5}})},
      {"a setup of no object", with(kMatchRecord, {{"setup", "M"}})},
      {"nine colours", with(kMatchRecord, {{"setup", many_colours}})},
      {"a first mover past the colours", with(kMatchRecord, {{"setup", late_first}})},
      {"a size of no map", with(kMatchRecord, {{"setup", no_size}})},
      {"fog as a word", with(kMatchRecord, {{"setup", fog_word}})},
      {"decisions that do not read", with(kMatchRecord, {{"decisions", "t4  t9"}})},
      {"decisions as a list", with(kMatchRecord, {{"decisions", QJsonArray{"t4"}}})},
      {"a drawn result", with(kMatchRecord, {{"result", "draw"}})},
      {"a match left unfinished", with(kMatchRecord, {{"result", "unfinished"}})},
      {"no result", with(kMatchRecord, {}, {"result"})},
      {"no round", with(kMatchRecord, {}, {"round"})},
      {"a negative round", with(kMatchRecord, {{"round", -1}})},
      {"a day's record of another map", with(daily_record(), {{"setup", setup_object(tuesday)}})},
      {"a day's record of another seed", with(daily_record(), {{"seed", "1"}})},
      {"a day's record without its date", with(daily_record(), {}, {"date"})},
      {"a day's record without draws", with(daily_record(), {}, {"draws"})},
      {"a draw past 32 bits", with(daily_record(), {{"draws", QJsonArray{4294967296.0}}})},
      {"a draw as text", with(daily_record(), {{"draws", QJsonArray{"7"}}})},
      {"a day's record of older rules", with(daily_record(), {{"format", 1}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(portal::parse_replay(c.status, c.body));
  }
}

TEST(ReplayRequests, AskForTheRecordAndAnotherDaysBoardByThePath) {
  EXPECT_EQ(portal::replay_path("Q2xvc2VkQm9hcmRMaW5lXw"), "/api/replays/Q2xvc2VkQm9hcmRMaW5lXw");
  EXPECT_EQ(portal::daily_board_path(kMonday), "/api/daily/board?date=2026-01-05&around=me");
  EXPECT_EQ(portal::daily_board_path(), "/api/daily/board?around=me");
  for (const char* id : {"", "a.b", "a b", "а", "a/b", "a?b"})
    EXPECT_FALSE(portal::replay_id_valid(id)) << id;
  EXPECT_TRUE(portal::replay_id_valid(QString(64, '_')));
  EXPECT_FALSE(portal::replay_id_valid(QString(65, '_')));
}

TEST(DailyRequests, CarryTheStepTheDecisionAndTheDate) {
  EXPECT_EQ(portal::decide_body(12, "t-1"), R"({"decision":"t-1","step":12})");
  EXPECT_EQ(portal::daily_start_body(*daily_parse_date("2026-01-05")), R"({"date":"2026-01-05"})");
  EXPECT_EQ(portal::daily_decide_path(kId), QStringLiteral("/api/daily/%1/decide").arg(kId));
  for (const char* id : {"", "a.b", "a b", "а", "a/b"})
    EXPECT_FALSE(portal::attempt_id_valid(id)) << id;
  EXPECT_TRUE(portal::attempt_id_valid(QString(64, 'x')));
  EXPECT_FALSE(portal::attempt_id_valid(QString(65, 'x')));
}

}  // namespace
