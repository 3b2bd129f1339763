// The map of the day through the real portal: one attempt per player and day, played one
// decision at a time, its draws given only once a decision is recorded, the board of the day,
// the deadline and the streak on the portal's clock, and several portals agreeing.
#include <signal.h>

#include <QJsonArray>
#include <climits>
#include <deque>
#include <memory>

#include "daily.h"
#include "database_access.h"
#include "portal_fixture.h"
#include "rules/daily.h"
#include "rules/proof.h"
#include "rules/replay.h"

namespace portal_test {
namespace {

// Seconds in a day. A day number times kDay is that day's midnight in seconds since the epoch:
// 20836 * 86400 = 1800230400 is 2027-01-18 00:00 UTC.
constexpr double kDay = 86400;
// The portal gets this through --daily-secret, and the tests derive a play seed from the same
// constant, so both sides must keep using one value.
constexpr const char* kSecret = "a secret of the test portal";
// A Monday (small, easy, a duel), 01:00 UTC.
constexpr double kMonday = 20836 * kDay + 3600;

// The id goes into the path as it is, with no check or escaping, so a test can also send ids of
// the wrong form.
std::string attempt_path(const std::string& id) {
  return "/api/daily/" + id + "/decide";
}

// Steps count from 0: the first decision of an attempt is step 0, and a step is accepted as new
// when it equals the number already recorded.
QJsonObject decision(int step, const char* text) {
  return QJsonObject{{"step", step}, {"decision", text}};
}

// Each test starts with a portal whose clock stands at kMonday until the test moves it, so the
// date, the deadline and the allowances depend on the test alone.
class Daily : public PortalTest {
 protected:
  // A skip or a failure in the base SetUp returns from that function only, so the skip has to be
  // checked here before the server is started. The clock is set first, so that the portal finds
  // Monday from its start.
  void SetUp() override {
    PortalTest::SetUp();
    if (IsSkipped()) return;
    clock_->set(kMonday);
    start_server({"--daily-secret", kSecret});
  }

  // Without a body the attempt is the current day's. To reach an earlier day's attempt a test
  // posts a date instead.
  Reply start(const std::string& token) { return client().post("/api/daily/start", "", token); }
  Reply decide(const std::string& token, const std::string& id, int step, const char* text) {
    return client().post_json(attempt_path(id), decision(step, text), token);
  }
  // Opens the day's attempt, or finds the one already open, so calling it is not a mere read. A
  // failed start is noted without stopping the test, and an empty id comes back when the reply
  // holds no JSON.
  std::string attempt_id(const std::string& token) {
    const Reply r = start(token);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json ? r.json->value("attempt_id").toString().toStdString() : std::string();
  }
};

// Asks first without a token, which gives the day alone, and then as a player, whose attempt goes
// from none to open to done.
TEST_P(Daily, TheDayTellsItsSetupMapAndEngine) {
  const Reply anon = client().get("/api/daily");
  ASSERT_EQ(anon.status, 200) << anon.body;
  const QJsonObject& o = *anon.json;
  EXPECT_EQ(o.value("date").toString(), "2027-01-18");
  EXPECT_EQ(o.value("engine").toString(), ENGINE_SIGNATURE);
  // The seed and the date must come from the same day number, so the expected seed is worked out
  // from 20836 by the game's own rule.
  EXPECT_EQ(o.value("map_seed").toInteger(), daily_map_seed(20836));
  EXPECT_EQ(o.value("setup").toObject().value("size").toString(), "S");
  EXPECT_EQ(o.value("setup").toObject().value("colours").toInt(), 2);
  // The clock stands at 01:00, so 23 hours, or 82800 seconds, are left until midnight UTC.
  EXPECT_EQ(o.value("seconds_left").toInteger(), 23 * 3600);
  EXPECT_FALSE(o.contains("attempt"));
  EXPECT_FALSE(o.contains("streak"));

  const std::string token = claim("Вера");
  const Reply mine = client().get("/api/daily", token);
  EXPECT_EQ(mine.json->value("attempt").toString(), "none");
  // The default of -1 tells a missing streak from a real 0.
  EXPECT_EQ(mine.json->value("streak").toInt(-1), 0);
  const std::string id = attempt_id(token);
  EXPECT_EQ(client().get("/api/daily", token).json->value("attempt").toString(), "open");
  // The decision s ends the match at once as a loss, which makes it the shortest way to a finished
  // attempt in these tests.
  ASSERT_EQ(decide(token, id, 0, "s").status, 200);
  const Reply done = client().get("/api/daily", token);
  EXPECT_EQ(done.json->value("attempt").toString(), "done");
  EXPECT_EQ(done.json->value("result").toString(), "loss");
  // The only attempt of the day takes first place even with a loss, and a lost day still counts
  // towards the streak.
  EXPECT_EQ(done.json->value("place").toInt(), 1);
  EXPECT_EQ(done.json->value("streak").toInt(), 1);
}

// A second start must not begin the match anew: it gives back the same id together with what has
// been recorded, so a game can pick up where it stopped.
TEST_P(Daily, StartTwiceGivesTheOneAttempt) {
  const std::string token = claim("Вера");
  const std::string first = attempt_id(token);
  ASSERT_EQ(first.size(), 22u);
  ASSERT_EQ(decide(token, first, 0, "e").status, 200);
  const Reply again = start(token);
  EXPECT_EQ(again.json->value("attempt_id").toString().toStdString(), first);
  // The step is the number of decisions recorded and so also the next one expected: after step 0
  // it is 1.
  EXPECT_EQ(again.json->value("step").toInt(), 1);
  EXPECT_EQ(again.json->value("decisions").toString(), "e");
  // Another player gets an attempt of their own.
  EXPECT_NE(attempt_id(claim("Гоша")), first);
}

TEST_P(Daily, DecisionsThatAreRefused) {
  const std::string vera = claim("Вера");
  const std::string gosha = claim("Гоша");
  const std::string id = attempt_id(vera);
  // With step 0 recorded as e, the next step is 1. The cases below that send step 1 are therefore
  // in order and have to be refused for the reason they name.
  ASSERT_EQ(decide(vera, id, 0, "e").status, 200);
  struct Case {
    const char* what;
    std::string token;
    std::string path;
    std::string body;
    int status;
    // A value of -1 means that the reply's next is not checked.
    int next;  // for a 409: the step the reply names
  };
  // This id has the right length but belongs to no attempt. It must get the same 404 as the ids of
  // the wrong form.
  const std::string other = std::string(22, 'A');
  // A 409 is about the step, with next telling the game where to go on: step 5 is too far ahead,
  // and step 0 was recorded as e, not a. A body of the wrong form gets 400, while a well-formed
  // decision that the match does not allow gets 422.
  const Case cases[] = {
      {"no token", "", attempt_path(id), R"({"step":1,"decision":"e"})", 401, -1},
      {"another player's", gosha, attempt_path(id), R"({"step":1,"decision":"e"})", 403, -1},
      {"a step ahead", vera, attempt_path(id), R"({"step":5,"decision":"e"})", 409, 1},
      {"a step recorded otherwise", vera, attempt_path(id), R"({"step":0,"decision":"a"})", 409, 1},
      {"unknown attempt", vera, attempt_path(other), R"({"step":0,"decision":"e"})", 404, -1},
      {"id too short", vera, attempt_path("abc"), R"({"step":0,"decision":"e"})", 404, -1},
      {"id with a dot", vera, "/api/daily/" + std::string(21, 'A') + "./decide",
       R"({"step":0,"decision":"e"})", 404, -1},
      {"no step", vera, attempt_path(id), R"({"decision":"e"})", 400, -1},
      {"fractional step", vera, attempt_path(id), R"({"step":1.5,"decision":"e"})", 400, -1},
      {"start is no decision", vera, attempt_path(id), R"({"step":1,"decision":"+3"})", 400, -1},
      {"two decisions", vera, attempt_path(id), R"({"step":1,"decision":"e e"})", 400, -1},
      {"a dialog", vera, attempt_path(id), R"({"step":1,"decision":"o"})", 400, -1},
      {"not json", vera, attempt_path(id), "step=1", 400, -1},
      {"a tap beside nothing", vera, attempt_path(id), R"({"step":1,"decision":"t-1"})", 422, -1},
  };
  for (const Case& c : cases) {
    // The body is posted as raw text because one of the cases is not JSON at all.
    const Reply r = client().post(c.path, c.body, c.token);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    if (c.next >= 0) {
      ASSERT_TRUE(r.json) << c.what;
      // A reply without next reads as -1 here and fails, instead of passing for step 0.
      EXPECT_EQ(r.json->value("next").toInt(-1), c.next) << c.what;
    }
  }
  // None of them moved the attempt on.
  EXPECT_EQ(start(vera).json->value("step").toInt(), 1);
}

// Spends the whole burst of 60 on decisions for step 7, which are refused with 409: refused
// decisions cost as much as accepted ones. The start before them takes nothing from this
// allowance, or the sixtieth would already get 429.
TEST_P(Daily, DecisionsHaveAnAllowancePerToken) {
  const std::string vera = claim("Вера");
  const std::string gosha = claim("Гоша");
  const std::string id = attempt_id(vera);
  // The clock stands still: the burst is all there is.
  for (int i = 0; i < 60; ++i) ASSERT_EQ(decide(vera, id, 7, "e").status, 409) << i;
  // Step 0 is the step the attempt waits for, so nothing but the spent allowance can refuse it.
  const Reply spent = decide(vera, id, 0, "e");
  EXPECT_EQ(spent.status, 429) << spent.body;
  EXPECT_FALSE(spent.header("Retry-After").empty());
  // Another player is not held up by it.
  EXPECT_EQ(decide(gosha, attempt_id(gosha), 0, "e").status, 200);
  // One second gives back enough for at least one decision, and the 429 before it left step 0
  // open.
  clock_->advance(1);
  EXPECT_EQ(decide(vera, id, 0, "e").status, 200);
}

// A game that lost a reply sends its decision again and must get the very same draws, or its match
// would part from the portal's.
TEST_P(Daily, AResentDecisionGetsTheSameAnswer) {
  const std::string token = claim("Вера");
  const std::string id = attempt_id(token);
  const Reply first = decide(token, id, 0, "e");
  ASSERT_EQ(first.status, 200) << first.body;
  const Reply second = decide(token, id, 1, "e");
  ASSERT_EQ(second.status, 200) << second.body;
  // With no draws in the reply, comparing the bodies below would prove little.
  EXPECT_FALSE(second.json->value("draws").toArray().isEmpty());
  EXPECT_EQ(decide(token, id, 1, "e").body, second.body);
  // Step 0 is no longer the latest one, so the answer to an earlier step has to be found again
  // too.
  EXPECT_EQ(decide(token, id, 0, "e").body, first.body);
  // Two decisions were recorded and two were resent: a step of 2 shows that the resends added
  // nothing.
  EXPECT_EQ(start(token).json->value("step").toInt(), 2);
}

// Once the match is over, the next step in order is refused with 409, and over in the reply tells
// this apart from a step out of turn.
TEST_P(Daily, NoDecisionAfterTheEnd) {
  const std::string token = claim("Вера");
  const std::string id = attempt_id(token);
  const Reply end = decide(token, id, 0, "s");
  ASSERT_EQ(end.status, 200) << end.body;
  EXPECT_TRUE(end.json->value("over").toBool());
  EXPECT_EQ(end.json->value("result").toString(), "loss");
  EXPECT_EQ(end.json->value("place").toInt(), 1);
  const Reply after = decide(token, id, 1, "e");
  EXPECT_EQ(after.status, 409);
  EXPECT_TRUE(after.json->value("over").toBool());
  // The resend of the last one is still answered.
  EXPECT_EQ(decide(token, id, 0, "s").body, end.body);
  // Rated as a match of the day's level, once.
  const Reply history = client().get("/api/history?period=all", token);
  const QJsonArray matches = history.json->value("matches").toArray();
  // The resend of the last decision must not put a second match into the history.
  ASSERT_EQ(matches.size(), 1) << history.body;
  EXPECT_EQ(matches[0].toObject().value("level").toString(), "easy");
  EXPECT_EQ(matches[0].toObject().value("result").toString(), "loss");
}

// Walks two attempts over the deadline. Monday's attempts can be played until the end of Tuesday:
// Vera ends hers after midnight, while Gosha leaves his open until the portal closes it.
TEST_P(Daily, TheDayTurnsOverAtMidnightAndTheBoardIsFinalADayLater) {
  const double last_second = 20837 * kDay - 1;  // Monday 23:59:59
  clock_->set(last_second);
  const std::string vera = claim("Вера");
  const std::string gosha = claim("Гоша");
  // The whole reply is needed for its date, so this calls start and not attempt_id.
  const Reply begun = start(vera);
  EXPECT_EQ(begun.json->value("date").toString(), "2027-01-18");
  const std::string id = begun.json->value("attempt_id").toString().toStdString();
  const std::string open_id = attempt_id(gosha);
  EXPECT_EQ(client().get("/api/daily").json->value("seconds_left").toInteger(), 1);

  // Midnight itself belongs to the new day: 20837 * 86400 is already the 19th.
  clock_->set(20837 * kDay);
  EXPECT_EQ(client().get("/api/daily").json->value("date").toString(), "2027-01-19");
  // Vera's Monday attempt is still open, but this field is about the current day, in which she has
  // not started.
  EXPECT_EQ(client().get("/api/daily", vera).json->value("attempt").toString(), "none");
  // Yesterday's attempt goes on after midnight, and is found again by its date.
  ASSERT_EQ(decide(vera, id, 0, "s").status, 200);
  const Reply again =
      client().post_json("/api/daily/start", QJsonObject{{"date", "2027-01-18"}}, gosha);
  EXPECT_EQ(again.json->value("attempt_id").toString().toStdString(), open_id);
  Reply board = client().get("/api/daily/board?date=2027-01-18");
  EXPECT_FALSE(board.json->value("final").toBool());
  ASSERT_EQ(board.json->value("lines").toArray().size(), 2);
  // Vera's loss stands above Gosha's attempt, which has no result yet.
  EXPECT_EQ(board.json->value("lines").toArray()[1].toObject().value("result").toString(), "open");

  // The last second of Tuesday, when a decision for Monday's attempt is still recorded. One second
  // later both the next decision and a start with Monday's date get 410.
  clock_->set(20838 * kDay - 1);
  EXPECT_EQ(decide(gosha, open_id, 0, "e").status, 200);
  clock_->set(20838 * kDay);
  EXPECT_EQ(decide(gosha, open_id, 1, "e").status, 410);
  EXPECT_EQ(
      client().post_json("/api/daily/start", QJsonObject{{"date", "2027-01-18"}}, gosha).status,
      410);
  board = client().get("/api/daily/board?date=2027-01-18&around=me", gosha);
  EXPECT_TRUE(board.json->value("final").toBool());
  const QJsonArray lines = board.json->value("lines").toArray();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0].toObject().value("name").toString(), QString::fromUtf8("Вера"));
  // With the deadline past, the open attempt reads as unfinished and has no round, but keeps its
  // line and its place below the finished one.
  EXPECT_EQ(lines[1].toObject().value("result").toString(), "unfinished");
  EXPECT_FALSE(lines[1].toObject().contains("round"));
  EXPECT_EQ(board.json->value("me").toObject().value("place").toInt(), 2);
  // The unfinished attempt was never rated.
  EXPECT_TRUE(client()
                  .get("/api/history?period=all&all=1", gosha)
                  .json->value("matches")
                  .toArray()
                  .isEmpty());
}

// A day not yet played does not break the streak while it lasts. Played on 20836 and 20837, it is
// still 2 during 20838, falls to 0 on 20839 because 20838 went by without a match, and begins
// again at 1 on 20840.
TEST_P(Daily, StreakCountsDaysInARow) {
  const std::string token = claim("Вера");
  struct Case {
    std::int64_t day;
    bool play;
    int streak;  // GET /api/daily's after the day's play
  };
  const Case cases[] = {
      {20836, true, 1}, {20837, true, 2}, {20838, false, 2}, {20839, false, 0}, {20840, true, 1},
  };
  for (const Case& c : cases) {
    // Two hours past midnight UTC of the day in question.
    clock_->set(double(c.day) * kDay + 7200);
    if (c.play) {
      ASSERT_EQ(decide(token, attempt_id(token), 0, "s").status, 200);
    }
    // The streak is read on days without play as well, where it must follow from the clock alone.
    EXPECT_EQ(client().get("/api/daily", token).json->value("streak").toInt(-1), c.streak)
        << "day " << c.day;
  }
  // The board of day 20837 keeps the streak as it was then, 2, although the player's streak is 1
  // by now.
  const Reply board = client().get("/api/daily/board?date=2027-01-19");
  EXPECT_EQ(board.json->value("lines").toArray()[0].toObject().value("streak").toInt(), 2);
}

// Writes the attempts straight into the database, since rounds and end times this exact would be
// hard to reach by playing. Wins come first, the quicker the better, then losses, the longer the
// better, then open attempts. The earlier end decides between equals.
TEST_P(Daily, TheBoardOrdersWinsLossesAndTies) {
  struct Line {
    const char* name;
    const char* result;  // nullptr: open
    int round;
    long long ended;
  };
  // In the order the board must list them.
  const Line lines[] = {
      {"Win3", "win", 3, 50},  {"Win5a", "win", 5, 10}, {"Win5b", "win", 5, 20},
      {"Loss9", "loss", 9, 5}, {"Loss2", "loss", 2, 1}, {"Open1", nullptr, 1, 0},
  };
  DatabaseAccess db(database_);
  ASSERT_TRUE(db.is_open());
  // Loss2 is claimed apart from the others because its token is needed for around=me, and the loop
  // below must not claim the name a second time.
  const std::string me = claim("Loss2");
  for (const Line& l : lines) {
    if (std::string(l.name) != "Loss2") claim(l.name);
    const long long player =
        db.number(std::string("SELECT id FROM players WHERE name = '") + l.name + "'");
    // A lower standing ranks higher. A win counts its round and a loss 1000000 less its round, so
    // the lines get 3, 5, 5, 999991, 999998 and 2000000, in the order of the table. Rows written
    // here must keep to the same scale as the portal's own.
    const long long standing = !l.result                        ? 2000000
                               : std::string(l.result) == "win" ? l.round
                                                                : 1000000 - l.round;
    // The two wins in round 5 differ only here, by 10 and 20 seconds after midnight. An open
    // attempt gets a time far beyond any real end.
    const long long ended = l.result ? 20836LL * 86400 + l.ended : 9000000000000000LL;
    // The name is padded with x to 22 characters, the length of a real attempt id: Win3 gets 18 of
    // them. Day 20836 is the day on the test's clock, so a board asked for without a date lists
    // these rows.
    ASSERT_TRUE(
        db.run("INSERT INTO daily_attempts (id, player_id, day, started_at, decisions,"
               " decided, result, round, streak, standing, ended) VALUES ('" +
               std::string(l.name) + std::string(22 - std::string(l.name).size(), 'x') + "', " +
               std::to_string(player) + ", 20836, 0, '', 0, " +
               (l.result ? "'" + std::string(l.result) + "'" : std::string("NULL")) + ", " +
               std::to_string(l.round) + ", 1, " + std::to_string(standing) + ", " +
               std::to_string(ended) + ")"));
  }
  const Reply board = client().get("/api/daily/board?around=me", me);
  ASSERT_EQ(board.status, 200) << board.body;
  const QJsonArray got = board.json->value("lines").toArray();
  ASSERT_EQ(got.size(), int(std::size(lines)));
  for (int i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].toObject().value("name").toString(), lines[i].name) << i;
    // Places run on without sharing, so the two wins in round 5 are second and third.
    EXPECT_EQ(got[i].toObject().value("place").toInt(), i + 1);
  }
  EXPECT_EQ(board.json->value("me").toObject().value("place").toInt(), 5);
  EXPECT_EQ(board.json->value("me").toObject().value("round").toInt(), 2);
  struct Bad {
    const char* query;
  };
  // In turn: a day that is not in the calendar, a date written in another order, a value of around
  // other than me, and a parameter given twice.
  for (const Bad& b : {Bad{"date=2027-02-30"}, Bad{"date=18.01.2027"}, Bad{"around=you"},
                       Bad{"date=2027-01-18&date=2027-01-19"}})
    EXPECT_EQ(client().get(std::string("/api/daily/board?") + b.query).status, 400) << b.query;
}

// The game's side: a match of the day's map whose chance comes only from the portal's answers,
// decided by a plain strategy, and the portal's own replay of what it recorded.
TEST_P(Daily, AMatchPlayedThroughTheAnswersEndsAsThePortalsReplay) {
  const std::string token = claim("Вера");
  const Reply begun = start(token);
  ASSERT_EQ(begun.status, 200);
  const std::string id = begun.json->value("attempt_id").toString().toStdString();
  const std::int64_t day = 20836;
  // Worked out here from the secret and the id for the replay at the end and for the search
  // through the replies. The match itself must get by without it.
  const std::int64_t play_seed = portal::daily_play_seed(kSecret, id);

  // The match holds the generator's function, so the queue and the flag are shared: what the test
  // adds, the function takes, even if it has been copied.
  auto queue = std::make_shared<std::deque<double>>();
  auto starved = std::make_shared<bool>(false);
  // Draws travel as whole numbers and become fractions on division by 2 to the 32nd: 2147483648
  // gives 0.5. The divisor is a power of two, so the division adds no rounding that could change a
  // roll.
  auto feed = [&](const Reply& r) {
    for (const QJsonValue& v : r.json->value("draws").toArray())
      queue->push_back(double(v.toInteger()) / 4294967296.0);
  };
  // The start's reply may hold draws as well, for what happens before the first decision, so they
  // are queued before the match begins.
  feed(begun);
  MatchState state = Sim::create(daily_setup(day));
  // The generator is replaced once the board has been created, so the map comes from the day's
  // setup and everything after it from the queue. An empty queue sets the flag and gives a
  // stand-by value, which lets the engine return to the loop, where the test fails with the step.
  state.rand = Generator::from_function([queue, starved] {
    if (queue->empty()) {
      *starved = true;
      return 0.5;
    }
    const double v = queue->front();
    queue->pop_front();
    return v;
  });
  MatchRules rules;
  rules.max_rounds = PROOF_MAX_ROUND;
  Match game(std::move(state), {}, rules);
  ReplayDriver driver(game);
  game.begin();
  // INT_MAX sets no limit on the steps in practice: the driver plays on until it needs a decision
  // from the player or the match ends.
  driver.run_to(INT_MAX);

  std::vector<std::string> bodies{begun.body};
  int step = 0;
  Reply last;
  // Each pass chooses one decision, has the portal record it, and only then plays it here. Past
  // step 500 the match is given up with s, so a long one still ends before the limit of 600.
  while (!game.result() && step < 600) {
    std::string text = "e";
    if (game.offer_open()) {
      text = "y";
    } else if (step > 500) {
      text = "s";
    } else if (game.phase() == Phase::play) {
      // Looks for the first own cell with at least two dice beside a cell of another owner with
      // fewer. An attack takes two passes: if cell 4 can attack cell 7, the first sends t4 to
      // select it, and the next finds the same pair with 4 selected and sends t7. With no such
      // pair the decision stays e.
      const MatchState& s = game.state();
      for (const Cell& c : s.cells) {
        if (c.owner != s.turn || c.dice < 2) continue;
        for (int n : s.adj[std::size_t(c.id)]) {
          if (s.cells[std::size_t(n)].owner != s.turn && s.cells[std::size_t(n)].dice < c.dice) {
            text = game.selection() == c.id ? "t" + std::to_string(n) : "t" + std::to_string(c.id);
            break;
          }
        }
        // The break above leaves only the loop over neighbours. This one ends the search, or a
        // later cell would overwrite the choice.
        if (text != "e") break;
      }
    }
    last = decide(token, id, step, text.c_str());
    ASSERT_EQ(last.status, 200) << text << " at " << step << ": " << last.body;
    bodies.push_back(last.body);
    // The game applies the decision only now, with the draws it was answered with.
    feed(last);
    // The decision is read from the same text that was sent, so the match here and the portal's
    // record cannot differ in what was meant.
    const auto parsed = parse_decisions(text);
    ASSERT_TRUE(parsed);
    ASSERT_TRUE(driver.apply({RecordedAction::Kind::act, (*parsed)[0].action, game.steps()}));
    driver.run_to(INT_MAX);
    // This check and the next hold the portal to exactly the draws a decision uses: one too few
    // would leave the match without chance, and one too many would tell the player a roll ahead of
    // time.
    ASSERT_FALSE(*starved) << "a draw was needed before its answer, at " << step;
    EXPECT_TRUE(queue->empty()) << "more draws than the decision used, at " << step;
    ++step;
  }
  ASSERT_TRUE(game.result());
  EXPECT_TRUE(last.json->value("over").toBool());
  // Player 0 is the one who decides here, so any other winner is a loss in the portal's terms.
  const bool won = game.result()->winner == 0;
  EXPECT_EQ(last.json->value("result").toString(), won ? "win" : "loss");
  EXPECT_EQ(last.json->value("round").toInt(), game.state().round);

  // The portal's record, played again with the play seed, lands on the same board.
  const Reply stored = start(token);
  const auto recorded = parse_decisions(stored.json->value("decisions").toString().toStdString());
  ASSERT_TRUE(recorded);
  // Every decision sent was recorded once and as a single action.
  EXPECT_EQ(int(recorded->size()), step);
  MatchSetup setup = daily_setup(day);
  // Now the chance comes from the play seed and not from the queued answers. The same end shows
  // that the answers were the draws of this seed.
  setup.play_seed = play_seed;
  const ReplayEnd replay = Replay::play(MatchRecord{setup, *recorded});
  ASSERT_TRUE(replay.result);
  EXPECT_EQ(replay.result->winner, game.result()->winner);
  EXPECT_EQ(replay.state.round, game.state().round);
  ASSERT_EQ(replay.state.cells.size(), game.state().cells.size());
  for (std::size_t i = 0; i < replay.state.cells.size(); ++i) {
    EXPECT_EQ(replay.state.cells[i].owner, game.state().cells[i].owner) << i;
    EXPECT_EQ(replay.state.cells[i].dice, game.state().cells[i].dice) << i;
  }
  // Neither the play seed nor the secret ever left the portal.
  for (const std::string& body : bodies) {
    EXPECT_EQ(body.find(std::to_string(play_seed)), std::string::npos);
    EXPECT_EQ(body.find(kSecret), std::string::npos);
  }
}

// Runs each of the Daily tests once on SQLite and once on PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Backends, Daily, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         backend_name);

// Two portals with their own secrets give the day's map alike and their own dice.
TEST(DailySecrets, SameMapOtherDraws) {
  // Both portals read one clock file and so have the same day, while each has a database of its
  // own and a secret that differs in its last letter.
  const auto dir = make_temp_dir("tarvel-portal-daily");
  TestClock clock(dir / "clock", kMonday);
  PortalProcess portals[2];
  std::vector<Reply> begun, decided;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(portals[i].start({"--listen", "127.0.0.1:0", "--database",
                                  "sqlite:" + (dir / ("p" + std::to_string(i) + ".db")).string(),
                                  "--clock-file", clock.file().string(), "--daily-secret",
                                  std::string(kSecret) + char('A' + i)}))
        << portals[i].errors();
    GameClient client(portals[i].port());
    const Reply claimed = client.post_json(
        "/api/players", QJsonObject{{"name", "Вера"}, {"client", "desktop"}, {"version", "2.2"}});
    const std::string token = claimed.json->value("token").toString().toStdString();
    begun.push_back(client.post("/api/daily/start", "", token));
    const std::string id = begun.back().json->value("attempt_id").toString().toStdString();
    // The first end only opens the spending; the second ends the turn and draws.
    ASSERT_EQ(client.post_json(attempt_path(id), decision(0, "e"), token).status, 200);
    decided.push_back(client.post_json(attempt_path(id), decision(1, "e"), token));
    ASSERT_EQ(decided.back().status, 200) << decided.back().body;
  }
  EXPECT_EQ(begun[0].json->value("setup"), begun[1].json->value("setup"));
  EXPECT_EQ(begun[0].json->value("map_seed"), begun[1].json->value("map_seed"));
  // Two empty lists would be equal, but one empty and one not would pass as different, so the
  // first is checked to hold draws.
  EXPECT_FALSE(decided[0].json->value("draws").toArray().isEmpty());
  EXPECT_NE(decided[0].json->value("draws"), decided[1].json->value("draws"));
  for (PortalProcess& p : portals) p.stop(SIGTERM);
  std::filesystem::remove_all(dir);
}

// Three portals on one PostgreSQL, none told a secret: they make one between them and agree on
// every player's one attempt and on every answer.
TEST(DailyInstances, ThreePortalsOnePostgresql) {
  std::string why;
  PgCluster* cluster = PgCluster::get(why);
  // Without a cluster to run on, the test is skipped with the reason and does not fail.
  if (!cluster) GTEST_SKIP() << "PostgreSQL tests skipped: " << why;
  const std::string database = cluster->new_database_url();
  const auto dir = make_temp_dir("tarvel-portal-daily");
  TestClock clock(dir / "clock", kMonday);
  PortalProcess portals[3];
  // All three are launched before any is waited for, so that they come up side by side on an empty
  // database and have to settle on one secret among themselves.
  for (PortalProcess& p : portals)
    ASSERT_TRUE(p.launch({"--listen", "127.0.0.1:0", "--database", database, "--clock-file",
                          clock.file().string()}));
  for (PortalProcess& p : portals) ASSERT_TRUE(p.wait_until_listening()) << p.errors();
  GameClient a(portals[0].port()), b(portals[1].port()), c(portals[2].port());
  const Reply claimed = a.post_json(
      "/api/players", QJsonObject{{"name", "Вера"}, {"client", "desktop"}, {"version", "2.2"}});
  const std::string token = claimed.json->value("token").toString().toStdString();
  // The same player starts at each portal in turn. Equal bodies mean one attempt, with the same id
  // and the same draws, whichever portal is asked.
  const Reply sa = a.post("/api/daily/start", "", token);
  const Reply sb = b.post("/api/daily/start", "", token);
  const Reply sc = c.post("/api/daily/start", "", token);
  ASSERT_EQ(sa.status, 200) << sa.body;
  EXPECT_EQ(sa.body, sb.body);
  EXPECT_EQ(sa.body, sc.body);
  const std::string id = sa.json->value("attempt_id").toString().toStdString();
  const Reply first = a.post_json(attempt_path(id), decision(0, "e"), token);
  ASSERT_EQ(first.status, 200) << first.body;
  // This portal did not take the decision itself, yet it must answer the resend from the shared
  // record, word for word.
  EXPECT_EQ(b.post_json(attempt_path(id), decision(0, "e"), token).body, first.body);
  const Reply second = c.post_json(attempt_path(id), decision(1, "e"), token);
  ASSERT_EQ(second.status, 200) << second.body;
  EXPECT_EQ(a.post_json(attempt_path(id), decision(1, "e"), token).body, second.body);
  // Step 1 was recorded as e through another portal, so a different decision for it is refused
  // here as well.
  EXPECT_EQ(b.post_json(attempt_path(id), decision(1, "a"), token).status, 409);
  // The first portal kept its match after the first decision; two decisions later it plays the
  // attempt as the others recorded it, not as it last saw it.
  const Reply third = c.post_json(attempt_path(id), decision(2, "e"), token);
  ASSERT_EQ(third.status, 200) << third.body;
  const Reply fourth = a.post_json(attempt_path(id), decision(3, "e"), token);
  ASSERT_EQ(fourth.status, 200) << fourth.body;
  EXPECT_EQ(b.post_json(attempt_path(id), decision(3, "e"), token).body, fourth.body);
  // Steps 0 to 3 were recorded through two of the portals, and the third counts four: neither the
  // resends nor the refused a has added to them.
  EXPECT_EQ(b.post("/api/daily/start", "", token).json->value("step").toInt(), 4);
  for (PortalProcess& p : portals) p.stop(SIGTERM);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace portal_test
