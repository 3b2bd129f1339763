// Matches watched again through the real portal: the replay id a stored proof gets, the public
// record behind it, its player hiding it, the frames the portal plays it into and keeps, and the
// page that shows them.
#include <QJsonArray>
#include <QJsonDocument>
#include <filesystem>
#include <fstream>

#include "database_access.h"
#include "played_reports.h"
#include "portal_fixture.h"
#include "replays.h"
#include "rules/daily.h"
#include "rules/proof.h"
#include "rules/replay.h"
#include "watch.h"

namespace portal_test {
namespace {

// Seconds in a day, as a double because the test clock is set and advanced in seconds.
constexpr double kDay = 86400;
// A Monday (small, easy, a duel), 01:00 UTC.
constexpr double kMonday = 20836 * kDay + 3600;

// The pattern is anchored at both ends, so a longer string that merely contains 22 good characters
// fails, and so does the empty string that a missing JSON field reads as.
bool id_shaped(const QString& id) {
  static const QRegularExpression shape(QRegularExpression::anchoredPattern("[A-Za-z0-9_-]{22}"));
  return shape.match(id).hasMatch();
}

// Reads to the end of the stream. A file that can't be opened gives an empty string rather than an
// error.
std::string text_of(const std::filesystem::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts newline characters, so a last line without its newline is not counted and a log that
// doesn't exist yet counts as 0.
int lines_of(const std::filesystem::path& file) {
  const std::string text = text_of(file);
  return int(std::count(text.begin(), text.end(), '\n'));
}

// The board the frames end on: the map's cells with every step's changes laid over them, up to
// moment `upto` (all of them when negative).
struct Board {
  // Both vectors are indexed by a cell's place in the frames' "cells" array, which is also the id
  // that the steps' changes use.
  std::vector<int> owner;
  std::vector<int> dice;
};
// A cell is [q, r, owner, dice], and a step holds its round at index 1, its changes at 2 and its
// events at 3. The cells give the starting board, and changes are applied in step order so that a
// later one to the same cell wins.
Board board_of(const QJsonObject& frames, int upto = -1) {
  Board b;
  for (const QJsonValue& c : frames.value("cells").toArray()) {
    b.owner.push_back(c.toArray()[2].toInt());
    b.dice.push_back(c.toArray()[3].toInt());
  }
  const QJsonArray steps = frames.value("steps").toArray();
  // With no steps at all this is -1, the loop doesn't run and the board is just the cells.
  const int last = upto < 0 ? int(steps.size()) - 1 : upto;
  // Starts at 1 because the cells themselves stand for moment 0.
  for (int k = 1; k <= last; ++k) {
    const QJsonArray changes = steps[k].toArray()[2].toArray();
    // Changes are one flat list of triples: id, new owner, new dice. So [5, 0, 3, 7, 1, 2] gives
    // cell 5 to owner 0 with 3 dice and cell 7 to owner 1 with 2. The bound i + 2 leaves out an
    // incomplete triple at the end.
    for (qsizetype i = 0; i + 2 < changes.size(); i += 3) {
      const int id = changes[i].toInt();
      b.owner[std::size_t(id)] = changes[i + 1].toInt();
      b.dice[std::size_t(id)] = changes[i + 2].toInt();
    }
  }
  return b;
}

// The engine's own replay of a report's proof, apart from the portal.
ReplayEnd engine_end(const PlayedReport& played) {
  // Rebuilds the match from the report's setup and its decoded decisions only, so the result owes
  // nothing to what the portal stored or served.
  MatchRecord record;
  record.setup = played.setup;
  const auto decisions = parse_decisions(
      played.body.value("proof").toObject().value("decisions").toString().toStdString());
  // ASSERT can't be used in a function that returns a value, so a failed parse is recorded here
  // and the replay goes on with an empty list of actions.
  EXPECT_TRUE(decisions);
  record.actions = decisions.value_or(std::vector<RecordedAction>{});
  return Replay::play(record);
}

// Fixture for the tests that run on each database backend. Its server keeps frames in a cache
// folder inside the test's own directory; a test that calls start_server again has to pass that
// folder again to go on using it.
class Replays : public PortalTest {
 protected:
  void SetUp() override {
    PortalTest::SetUp();
    // A skip in the base SetUp only returns from the base, so without this check a server would
    // still be started for a skipped test.
    if (IsSkipped()) return;
    start_server({"--replay-cache", (dir_ / "cache").string()});
  }
  std::string replay_of(const std::string& token, const PlayedReport& played) {
    return replay_of(token, played.body);
  }
  // Sends the report and returns the replay id from the reply. The checks are EXPECTs because the
  // function returns a value, so after a failure the caller goes on with an id that may be empty.
  std::string replay_of(const std::string& token, const QJsonObject& body) {
    const Reply r = report(token, body);
    EXPECT_EQ(r.status, 200) << r.body;
    const QString id = r.json ? r.json->value("replay_id").toString() : QString();
    EXPECT_TRUE(id_shaped(id)) << r.body;
    return id.toStdString();
  }
  // Fetches without a token, as any visitor would. A reply without JSON becomes an empty object,
  // whose missing fields then fail the caller's checks.
  QJsonObject frames_of(const std::string& id) {
    const Reply r = client().get("/api/replays/" + id + "/frames");
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json.value_or(QJsonObject());
  }
};

TEST_P(Replays, AStoredProofGetsAnIdInTheReplyTheRetryAndTheHistory) {
  const std::string token = claim("Вера");
  const PlayedReport won = first_played(100, true);
  const std::string id = replay_of(token, won);
  // The retry of a lost reply names the same one.
  const Reply again = report(token, won.body);
  ASSERT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(again.json->value("replay_id").toString().toStdString(), id);
  // A report without a proof has nothing to watch.
  QJsonObject bare = first_played(300, false).body;
  // Only the proof is taken out; the rest of the report stays as played, so it is still accepted
  // with 200.
  bare.remove("proof");
  const Reply plain = report(token, bare);
  ASSERT_EQ(plain.status, 200) << plain.body;
  EXPECT_FALSE(plain.json->contains("replay_id"));
  // Another match gets an id of its own.
  const std::string other = replay_of(token, first_played(500, false));
  EXPECT_NE(other, id);

  const Reply h = client().get("/api/history?period=all&all=1", token);
  ASSERT_EQ(h.status, 200) << h.body;
  std::vector<std::string> ids;
  for (const QJsonValue& m : h.json->value("matches").toArray())
    ids.push_back(m.toObject().value("replay_id").toString().toStdString());
  // Three entries for four reports: the retry added no match. The one without a proof keeps its
  // place, and its absent replay_id reads as an empty string.
  EXPECT_EQ(ids, (std::vector<std::string>{id, "", other}));
}

TEST_P(Replays, TheRecordIsPublicAndCarriesTheProof) {
  const std::string token = claim("Вера");
  const PlayedReport won = first_played(100, true);
  const std::string id = replay_of(token, won);
  // No token is sent: the record has to open for someone who isn't signed in.
  const Reply r = client().get("/api/replays/" + id);
  ASSERT_EQ(r.status, 200) << r.body;
  const QJsonObject& o = *r.json;
  const QJsonObject proof = won.body.value("proof").toObject();
  EXPECT_EQ(o.value("replay_id").toString().toStdString(), id);
  EXPECT_EQ(o.value("kind").toString(), "match");
  EXPECT_EQ(o.value("name").toString(), "Вера");
  EXPECT_EQ(o.value("result").toString(), "win");
  EXPECT_EQ(o.value("round").toInt(), won.round);
  EXPECT_EQ(o.value("date").toString(), "2027-01-15");  // the test clock's day
  // The seed travels as a string, since a JSON number read as a double is exact only up to 2^53.
  // Were it sent as a number, toString() would give an empty string and the comparison would see
  // 0.
  EXPECT_EQ(o.value("seed").toString().toLongLong(), won.seed);
  EXPECT_EQ(o.value("engine").toString(), ENGINE_SIGNATURE);
  EXPECT_EQ(o.value("format").toInt(), proof.value("format").toInt());
  EXPECT_EQ(o.value("decisions").toString(), proof.value("decisions").toString());
  const QJsonObject setup = o.value("setup").toObject();
  EXPECT_EQ(setup.value("size").toString(), "S");
  EXPECT_EQ(setup.value("colours").toInt(), 2);
  EXPECT_EQ(setup.value("character").toString(), proof.value("character").toString());
  EXPECT_EQ(setup.value("first_turn").toInt(), proof.value("first").toInt());
}

TEST_P(Replays, IdsThatNameNoReplayAre404) {
  const std::string token = claim("Вера");
  const std::string id = replay_of(token, first_played(100, true));
  // Has the right length and alphabet, so it passes as an id and can only fail by naming nothing.
  const std::string unknown(22, 'A');
  for (const std::string& path : std::vector<std::string>{
           "/api/replays/" + unknown, "/api/replays/" + unknown + "/frames", "/watch/" + unknown,
           "/api/replays/" + id.substr(0, 21), "/api/replays/" + id + "A",
           "/api/replays/" + id.substr(0, 21) + ".", "/api/replays/", "/watch/",
           "/api/replays/" + id + "/frames/more", "/watch/" + id + "/", "/api/replays/%2e%2e",
           "/watch/" + id.substr(0, 21) + "%3C"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(client().get(path).status, 404);
  }
  // The real id still opens, so the 404s above come from what was changed in each path and not
  // from a replay that was never there.
  EXPECT_EQ(client().get("/api/replays/" + id).status, 200);
}

TEST_P(Replays, ItsPlayerHidesItAndThenNobodySeesIt) {
  const std::string vera = claim("Вера");
  const std::string gosha = claim("Гоша");
  const std::string id = replay_of(vera, first_played(100, true));
  const std::string path = "/api/replays/" + id;
  ASSERT_EQ(client().get(path + "/frames").status, 200);
  // The order matters, because the cases share one replay: the refusals come first and must leave
  // it in place, the fourth case hides it, and the fifth finds nothing left to hide.
  const struct {
    const char* what;
    std::string token;
    int status;
  } cases[] = {
      {"no token", "", 401},           {"a token that names nobody", std::string(43, 'x'), 401},
      {"another player", gosha, 403},  {"its player", vera, 200},
      {"its player again", vera, 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(client().del(path, c.token).status, c.status);
  }
  // Asked both without a token and with the player's own: hiding makes no exception for the one
  // who hid it. The frames were fetched before the hiding, so this also covers frames already
  // made.
  for (const std::string& p : std::vector<std::string>{path, path + "/frames", "/watch/" + id}) {
    EXPECT_EQ(client().get(p).status, 404) << p;
    EXPECT_EQ(client().get(p, vera).status, 404) << p;
  }
  const Reply h = client().get("/api/history?period=all&all=1", vera);
  // Hiding the replay removes the way to watch it, not the match: the history still has its one
  // entry.
  ASSERT_EQ(h.json->value("matches").toArray().size(), 1);
  EXPECT_FALSE(h.json->value("matches").toArray()[0].toObject().contains("replay_id"));
  // Its frames are gone from the folder too.
  for (const auto& entry : std::filesystem::directory_iterator(dir_ / "cache"))
    EXPECT_EQ(entry.path().filename().string().find(id), std::string::npos);
}

TEST_P(Replays, TheFramesLandWhereTheEngineLandsTheProof) {
  const std::string token = claim("Вера");
  for (const bool won : {true, false}) {
    SCOPED_TRACE(won ? "a win" : "a loss");
    // Seed 100 is played to a win and 300 to a loss, so both outcomes are laid into frames.
    const PlayedReport played = first_played(won ? 100 : 300, won);
    const QJsonObject f = frames_of(replay_of(token, played));
    const ReplayEnd end = engine_end(played);
    ASSERT_TRUE(end.result);
    const QJsonArray cells = f.value("cells").toArray();
    // An ASSERT, because the loops below index both sides by the same i and would run past the
    // shorter one.
    ASSERT_EQ(std::size_t(cells.size()), end.state.cells.size());
    const QJsonArray adj = f.value("adj").toArray();
    for (std::size_t i = 0; i < end.state.cells.size(); ++i) {
      EXPECT_EQ(cells[qsizetype(i)].toArray()[0].toInt(), end.state.cells[i].q);
      EXPECT_EQ(cells[qsizetype(i)].toArray()[1].toInt(), end.state.cells[i].r);
      std::vector<int> n;
      // The neighbours are compared as an ordered list, so the same neighbours in another order
      // would fail too.
      for (const QJsonValue& v : adj[qsizetype(i)].toArray()) n.push_back(v.toInt());
      EXPECT_EQ(n, end.state.adj[i]) << i;
    }
    // The portal sends only the starting cells and the changes. A change missing from any step
    // shows up here as a wrong owner or dice count, unless a later step sets that cell again.
    const Board b = board_of(f);
    for (std::size_t i = 0; i < end.state.cells.size(); ++i) {
      EXPECT_EQ(b.owner[i], end.state.cells[i].owner) << i;
      EXPECT_EQ(b.dice[i], end.state.cells[i].dice) << i;
    }
    const QJsonArray steps = f.value("steps").toArray();
    EXPECT_EQ(steps.last().toArray()[1].toInt(), played.round);
    // Seat 0 is the reporting player and 1 the opponent in this duel.
    EXPECT_EQ(f.value("result").toObject().value("winner").toInt(), won ? 0 : 1);
    EXPECT_EQ(f.value("size_name").toString(), "Малая");
    // Every strike the frames tell is one of the engine's, and the last moment tells the end.
    int strikes = 0;
    // An event's first element tells its kind: 1 is a strike, 4 the end of the match. Each
    // comparison adds 0 or 1 to the count.
    for (const QJsonValue& s : steps)
      for (const QJsonValue& e : s.toArray()[3].toArray()) strikes += e.toArray()[0].toInt() == 1;
    EXPECT_GT(strikes, 0);
    const QJsonArray last_events = steps.last().toArray()[3].toArray();
    ASSERT_FALSE(last_events.isEmpty());
    EXPECT_EQ(last_events.last().toArray()[0].toInt(), 4);
  }
}

// Another build's proof is kept as its report's word: its record is there, but this engine
// would lay its moves otherwise, and says so rather than show a match that never was.
TEST_P(Replays, AnotherEnginesProofIsNotPlayedIntoFrames) {
  const std::string token = claim("Вера");
  QJsonObject body = first_played(100, true).body;
  QJsonObject proof = body.value("proof").toObject();
  // Only the engine signature is changed. The decisions still fit this engine, so the refusal
  // below can come only from the signature.
  proof["engine"] = "0123456789abcdef";
  body["proof"] = proof;
  const std::string id = replay_of(token, body);
  EXPECT_EQ(client().get("/api/replays/" + id).json->value("engine").toString(),
            "0123456789abcdef");
  // 409 and not 404: the replay exists and its record can be read, but it can't be shown here.
  const Reply frames = client().get("/api/replays/" + id + "/frames");
  EXPECT_EQ(frames.status, 409);
  EXPECT_EQ(frames.json->value("error").toString(),
            "Эту партию записала другая версия игры: её ходы здесь легли бы иначе, и показать её "
            "нельзя.");
  // The page gives the same refusal as HTML, so someone who followed a link reads the reason
  // instead of a JSON error.
  const Reply page = client().get("/watch/" + id);
  EXPECT_EQ(page.status, 409);
  EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page.body.find("другая версия игры"), std::string::npos);
}

TEST_P(Replays, KeptFramesAreNotPlayedAgainEvenByTheNextStart) {
  const std::filesystem::path log = dir_ / "replays.log";
  const std::vector<std::string> options{"--replay-log", log.string(), "--replay-cache",
                                         (dir_ / "cache").string()};
  // Replaces the fixture's server with one that also logs its replays. The number of lines in that
  // log is how the test sees whether the engine ran.
  start_server(options);
  const std::string token = claim("Вера");
  const std::string id = replay_of(token, first_played(100, true));
  // Checks below count from here. If the report left 1 line, they expect 2 after the first frames,
  // still 2 after the repeats and the restart, and 3 once the folder has been emptied.
  const int after_report = lines_of(log);  // the report's own check
  const std::string first = client().get("/api/replays/" + id + "/frames").body;
  EXPECT_EQ(lines_of(log), after_report + 1);
  EXPECT_EQ(client().get("/api/replays/" + id + "/frames").body, first);
  // The page needs the frames and the record needs none, so neither may add a line to the log.
  EXPECT_EQ(client().get("/watch/" + id).status, 200);
  EXPECT_EQ(client().get("/api/replays/" + id).status, 200);
  EXPECT_EQ(lines_of(log), after_report + 1);
  // The new process has nothing in memory, so an unchanged count means the frames came from the
  // folder. The log must also survive the restart for the counts to stay comparable.
  start_server(options);
  EXPECT_EQ(client().get("/api/replays/" + id + "/frames").body, first);
  EXPECT_EQ(lines_of(log), after_report + 1);
  // A folder emptied under it is filled again by one replay.
  for (const auto& entry : std::filesystem::directory_iterator(dir_ / "cache"))
    std::filesystem::remove(entry.path());
  EXPECT_EQ(client().get("/api/replays/" + id + "/frames").body, first);
  EXPECT_EQ(lines_of(log), after_report + 2);
}

TEST_P(Replays, ADaysAttemptShowsOnlyOnceItsBoardIsFinal) {
  // Set before the server starts and the attempt begins, so that the attempt belongs to that
  // Monday.
  clock_->set(kMonday);
  start_server({"--daily-secret", "a secret of the test portal", "--replay-cache",
                (dir_ / "cache").string()});
  const std::string token = claim("Вера");
  const Reply started = client().post("/api/daily/start", "", token);
  ASSERT_EQ(started.status, 200) << started.body;
  const std::string attempt = started.json->value("attempt_id").toString().toStdString();
  // Every draw of the attempt, as its player was given them one decision at a time.
  QJsonArray draws = started.json->value("draws").toArray();
  // Each decision carries its own number, 0, 1 and 2, sent in order; the last one, "s", surrenders
  // and ends the attempt.
  int step = 0;
  for (const char* d : {"e", "e", "s"}) {
    const Reply r = client().post_json("/api/daily/" + attempt + "/decide",
                                       QJsonObject{{"step", step++}, {"decision", d}}, token);
    ASSERT_EQ(r.status, 200) << r.body;
    for (const QJsonValue& v : r.json->value("draws").toArray()) draws.append(v);
  }
  const Reply board = client().get("/api/daily/board?around=me", token);
  ASSERT_EQ(board.status, 200) << board.body;
  const QString id =
      board.json->value("lines").toArray()[0].toObject().value("replay_id").toString();
  ASSERT_TRUE(id_shaped(id)) << board.body;
  // The replay has an id of its own, so a public link doesn't give away the attempt's id, which
  // the decide calls use.
  EXPECT_NE(id.toStdString(), attempt);
  EXPECT_EQ(board.json->value("me").toObject().value("replay_id").toString(), id);
  const std::string path = "/api/replays/" + id.toStdString();
  // The last moment is Monday 01:00 plus 48 hours less 3601 seconds, which is Tuesday 23:59:59
  // UTC. The replay must stay closed until the day after the puzzle's own has run out.
  for (const double at : {kMonday, kMonday + kDay, kMonday + 2 * kDay - 3601}) {
    clock_->set(at);
    EXPECT_EQ(client().get(path).status, 404) << at;
    EXPECT_EQ(client().get(path + "/frames").status, 404) << at;
    EXPECT_EQ(client().get("/watch/" + id.toStdString()).status, 404) << at;
  }
  // Wednesday 01:00 UTC. The server was not restarted, so the replay opens by the clock alone.
  clock_->set(kMonday + 2 * kDay);
  const Reply r = client().get(path);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json->value("kind").toString(), "daily");
  EXPECT_EQ(r.json->value("date").toString(), "2027-01-18");
  EXPECT_EQ(r.json->value("result").toString(), "loss");
  const auto decisions = parse_decisions(r.json->value("decisions").toString().toStdString());
  ASSERT_TRUE(decisions);
  EXPECT_EQ(decisions->size(), 3u);
  EXPECT_EQ(r.json->value("seed").toString().toLongLong(), daily_map_seed(20836));
  // Compared as whole arrays: the draws from the start and from each decision, joined in the order
  // they were given, must equal the record's.
  EXPECT_EQ(r.json->value("draws").toArray(), draws);
  // The default of 0 in toInt(0) below is the human seat, so a result with its winner missing
  // fails the check instead of passing unnoticed.
  const QJsonObject f = frames_of(id.toStdString());
  // A surrender: the human seat is out, and nobody in particular won.
  EXPECT_NE(f.value("result").toObject().value("winner").toInt(0), 0);
  EXPECT_EQ(client().get("/watch/" + id.toStdString()).status, 200);
}

TEST_P(Replays, ThePageIsOneFileUnderAStrictPolicyWithTheNameEscaped) {
  const std::string token = claim("Вера");
  const std::string id = replay_of(token, first_played(100, true));
  // Writes the name straight into the table, past whatever claiming a name would allow. The
  // doubled quote in the SQL is one apostrophe, so the stored name ends in &'.
  DatabaseAccess db(database_);
  ASSERT_TRUE(
      db.run("UPDATE players SET name = '<b onclick=\"x\">Вера</b>&''' WHERE name = 'Вера'"));
  const Reply page = client().get("/watch/" + id);
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
  const std::string policy = page.header("Content-Security-Policy");
  EXPECT_EQ(policy, portal::watch_policy());
  // rfind with position 0 can match only at the start, so this checks a prefix: nothing is allowed
  // by default and scripts only by their hash.
  EXPECT_EQ(policy.rfind("default-src 'none'; script-src 'sha256-", 0), 0u) << policy;
  EXPECT_NE(policy.find("style-src 'sha256-"), std::string::npos);
  // Rules out both 'unsafe-inline' and 'unsafe-eval', either of which would loosen the hashes.
  EXPECT_EQ(policy.find("unsafe"), std::string::npos);
  EXPECT_EQ(page.body.find("<b onclick"), std::string::npos);
  EXPECT_NE(page.body.find("&lt;b onclick=&quot;x&quot;&gt;Вера&lt;/b&gt;&amp;&#39;"),
            std::string::npos);
  // Nothing is fetched from anywhere: no source, link or address in the page.
  for (const char* outside : {"src=", "href=", "http://", "https://", "@import", "url("}) {
    const std::string text = page.body;
    // Finds the first occurrence, then steps over those that are the 26-character namespace.
    // Whatever remains is a real address and fails, as does any src= or href=, even a relative
    // one.
    std::size_t at = text.find(outside);
    // The one address is the SVG namespace's, which is no fetch.
    while (at != std::string::npos && text.compare(at, 26, "http://www.w3.org/2000/svg") == 0)
      at = text.find(outside, at + 1);
    EXPECT_EQ(at, std::string::npos) << outside;
  }
  // The frames inside are the ones the API serves.
  const std::string frames = client().get("/api/replays/" + id + "/frames").body;
  // Looks for the API's body byte for byte, so the page must embed it without reformatting.
  EXPECT_NE(page.body.find(frames), std::string::npos);
}

// Playing a match into frames costs its player's budget of engine steps, as a proof's check does
// (in a bucket of its own): links opened faster than it fills wait, and kept frames cost nothing.
TEST_P(Replays, FramesWaitForTheBudgetAndKeptOnesCostNothing) {
  // A very small budget, so that playing one match into frames is enough to make the next one
  // wait.
  start_server({"--replay-cache", (dir_ / "cache").string(), "--replay-budget", "1"});
  const std::string token = claim("Вера");
  const std::string first = replay_of(token, first_played(100, true));
  clock_->advance(kDay);  // the report's own check has been paid off
  const std::string second = replay_of(token, first_played(300, false));
  clock_->advance(kDay);
  // This spends the frames bucket. The clock then stands still until the last advance, so nothing
  // refills between the refusals and the checks that must still pass.
  EXPECT_EQ(client().get("/api/replays/" + first + "/frames").status, 200);
  const Reply refused = client().get("/api/replays/" + second + "/frames");
  EXPECT_EQ(refused.status, 429) << refused.body;
  EXPECT_EQ(refused.header("Retry-After"), "10");
  EXPECT_EQ(client().get("/watch/" + second).status, 429);
  // Another player's links are not held up by hers, nor her reports by her links.
  const std::string other = claim("Гоша");
  EXPECT_EQ(
      client().get("/api/replays/" + replay_of(other, first_played(500, false)) + "/frames").status,
      200);
  // The first replay is already kept, so it opens while the same player's bucket is still too low
  // for the second.
  EXPECT_EQ(client().get("/api/replays/" + first + "/frames").status, 200);
  // A report is checked against another bucket, so the one emptied by her links doesn't refuse it.
  EXPECT_EQ(report(token, first_played(700, true).body).status, 200);
  clock_->advance(kDay);
  // The refused replay was only delayed: after a day's refill the same link opens.
  EXPECT_EQ(client().get("/api/replays/" + second + "/frames").status, 200);
}

// The operators' commands reach the replays too: an export lists them, an erase takes them.
TEST_P(Replays, AnExportListsTheReplaysAndAnEraseTakesThem) {
  const std::string token = claim("Вера");
  const std::string id = replay_of(token, first_played(100, true));
  ASSERT_EQ(client().get("/api/replays/" + id + "/frames").status, 200);
  // Runs the command as a separate process on the same database and waits for it to exit. Its
  // output is returned, and is printed if the exit code isn't 0.
  const auto admin = [&](const char* command) {
    std::string output;
    EXPECT_EQ(PortalProcess::run_to_exit(
                  {"admin", command, "--player", "Вера", "--database", database_}, output),
              0)
        << output;
    return output;
  };
  EXPECT_NE(admin("export").find("\"replay_id\":\"" + id + "\""), std::string::npos);
  admin("erase");
  // Starts over the same cache folder the frames were fetched into, so the 404s must hold even if
  // a file is still lying there.
  start_server({"--replay-cache", (dir_ / "cache").string()});
  for (const std::string& path : std::vector<std::string>{
           "/api/replays/" + id, "/api/replays/" + id + "/frames", "/watch/" + id}) {
    EXPECT_EQ(client().get(path).status, 404) << path;
  }
}

// The limit is 1000 bytes and a text has 300, so three fit with 900 and a fourth would make 1200:
// exactly one has to go.
TEST(FramesCache, KeepsWithinItsBytesDroppingTheLeastRecentlyRead) {
  const std::filesystem::path dir = make_temp_dir("tarvel-frames-cache");
  {
    portal::FramesCache cache(dir / "kept", 1000);
    const std::string text(300, 'x');
    for (const char* name : {"a", "b", "c"}) cache.put(name, text);
    // "a" was read last of the three, so "b" goes when "d" comes.
    ASSERT_TRUE(cache.get("a"));
    // Files written in quick succession can carry equal times. Moving the time of "b" back an hour
    // makes it the oldest beyond doubt, so the result doesn't depend on the file system's clock.
    std::filesystem::last_write_time(
        dir / "kept" / "b",
        std::filesystem::last_write_time(dir / "kept" / "b") - std::chrono::hours(1));
    cache.put("d", text);
    EXPECT_TRUE(cache.get("a"));
    EXPECT_FALSE(cache.get("b"));
    EXPECT_TRUE(cache.get("d"));
    // Too large for the folder at all: not kept, and nothing else goes for it.
    cache.put("e", std::string(1001, 'y'));
    // 1001 bytes could not fit even in an empty folder, so making room would throw out the others
    // for nothing.
    EXPECT_FALSE(cache.get("e"));
    EXPECT_TRUE(cache.get("a"));
    cache.drop("a");
    EXPECT_FALSE(cache.get("a"));
    EXPECT_EQ(cache.get("d"), text);
  }
  {
    // A new instance counts what an earlier one left.
    portal::FramesCache cache(dir / "kept", 1000);
    // With "c" and "d" still in the folder, 600 and 500 make 1100, over the limit. An instance
    // that counted only its own writes would see 500 and drop nothing.
    cache.put("f", std::string(500, 'z'));
    std::uint64_t total = 0;
    // Adds up the sizes on disk, so the limit is checked against the folder itself and not the
    // cache's own count.
    for (const auto& entry : std::filesystem::directory_iterator(dir / "kept"))
      total += entry.file_size();
    EXPECT_LE(total, 1000u);
    EXPECT_TRUE(cache.get("f"));
  }
  std::filesystem::remove_all(dir);
}

// Quotes are escaped as well as tags, so a name is also fit for an attribute value. Cyrillic
// letters pass through unchanged, and an empty string stays empty.
TEST(WatchPage, EscapesWhatHtmlReads) {
  const struct {
    std::string in, out;
  } cases[] = {{"Вера", "Вера"},
               {"<script>", "&lt;script&gt;"},
               {"a&b", "a&amp;b"},
               {"\"'", "&quot;&#39;"},
               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(portal::html_escaped(c.in), c.out) << c.in;
}

// Runs each Replays test once per database, with backend_name supplying the suffix of the test's
// name. The two plain TESTs above use no portal and run once.
INSTANTIATE_TEST_SUITE_P(Backends, Replays, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         backend_name);

}  // namespace
}  // namespace portal_test
