// The operators' commands, run beside a serving instance: after each, every board and history
// equals what a recount from scratch of the stored matches gives.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <sstream>

#include "database_access.h"
#include "played_report.h"
#include "portal_fixture.h"

namespace portal_test {
namespace {

namespace fs = std::filesystem;

// Runs each operator command as a process of its own on the database the test server uses, then
// reads the effect back over HTTP. Most tests claim players, report matches, run admin(), and
// gather every reply with everything(). They compare that text with from_scratch(), which alters
// the database and restarts the server, so the text to compare has to be taken first. The
// fixture's database_, server_ and clock_ and the two player tokens are the shared state.
struct Ran {
  int code = -1;
  std::string output;
};

class Admin : public PortalTest {
 protected:
  void SetUp() override {
    PortalTest::SetUp();
    // A skip inside the base SetUp returns only from that function, so without this check the
    // server would still be started for a skipped test.
    if (IsSkipped()) return;
    // Reports without a proof count too, so a few lines make a board; the proofs still decide
    // which report of a match is a copy.
    start_server({"--rate-unverified"});
  }

  // Wraps the arguments: {"void", "--player", "Mixed"} runs as admin void --player Mixed
  // --database followed by database_. That field is read at each call, so a test that changes it
  // redirects later commands too.
  Ran admin(std::vector<std::string> args) {
    args.insert(args.begin(), "admin");
    args.insert(args.end(), {"--database", database_});
    Ran ran;
    ran.code = PortalProcess::run_to_exit(args, ran.output);
    return ran;
  }

  // Two players; the second reports the first one's played match again, a copy of it.
  void play() {
    // A failed ASSERT in this helper ends play() only; the calling test goes on.
    cheater_ = claim("Cheater");
    honest_ = claim("Honest");
    const auto first = played_report(1);
    const auto second = played_report(2);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(report(cheater_, *first).status, 200);
    ASSERT_EQ(report(cheater_, match_body("c2", "222", "loss")).status, 200);
    ASSERT_EQ(report(cheater_, match_body("c3", "333", "win", "hard")).status, 200);
    ASSERT_EQ(report(honest_, *second).status, 200);
    // A copy is accepted with 200 and stored, but not counted. Honest thus ends with three stored
    // matches, of which two count; Cheater has three that all count.
    const Reply copy = report(honest_, *first);
    ASSERT_EQ(copy.status, 200);
    ASSERT_EQ(copy.json->value("reason").toString(), "copy");
    ASSERT_EQ(report(honest_, match_body("h3", "444", "win", "medium")).status, 200);
  }

  // Every board and every history a player can ask for, as one text.
  std::string everything(const std::vector<std::string>& tokens) {
    // Whole reply bodies are joined, so a change in order, rating or reason shows as well. Both
    // sides of a comparison must pass the tokens in the same order. The request with all=1 adds
    // the matches that do not count.
    std::string seen = board("all").body + "\n" + board("week").body + "\n";
    for (const std::string& token : tokens) {
      seen += history(token, "all").body + "\n" + history(token, "week").body + "\n" +
              client().get("/api/history?period=all&all=1", token).body + "\n";
    }
    return seen;
  }

  // What the same stored matches give when every rating and count is made again from them.
  std::string from_scratch(const std::vector<std::string>& tokens) {
    {
      // The inner scope destroys this object before the server starts on the same database.
      DatabaseAccess db(database_);
      // Stored matches stay as they are; emptying this table makes the next start work out the
      // ratings and counts again.
      EXPECT_TRUE(db.run("DELETE FROM rating_policy"));
    }
    // The flag must match the one used for the text compared with; without it, reports lacking a
    // proof would count nowhere and the texts would differ.
    start_server({"--rate-unverified"});
    return everything(tokens);
  }

  // These hold the bearer tokens returned by claim(), not the names, and are empty until play()
  // has run.
  std::string cheater_;
  std::string honest_;
};

// A reply without JSON gives an empty array instead of a null dereference.
QJsonArray matches_of(const Reply& reply) {
  return reply.json ? reply.json->value("matches").toArray() : QJsonArray();
}

TEST_P(Admin, VoidedMatchesCountNowhereAndTheBoardsAreAsFromScratch) {
  play();
  const Ran ran = admin({"void", "--player", "cheater"});  // names are found as claims collide
  ASSERT_EQ(ran.code, 0) << ran.output;
  EXPECT_NE(ran.output.find("voided 3 matches of Cheater"), std::string::npos) << ran.output;
  start_server({"--rate-unverified"});
  const std::string now = everything({cheater_, honest_});
  EXPECT_EQ(board("all").body.find("Cheater"), std::string::npos);
  EXPECT_EQ(matches_of(history(cheater_)).size(), 0);
  const QJsonArray all = matches_of(client().get("/api/history?period=all&all=1", cheater_));
  // Voiding keeps the rows: the plain history above is empty, while all=1 still lists the three,
  // each with its reason.
  ASSERT_EQ(all.size(), 3);
  for (const auto& match : all) EXPECT_EQ(match.toObject().value("reason"), "voided");
  // The voided match was still the first of its kind: the honest player's report stays a copy.
  EXPECT_EQ(matches_of(history(honest_)).size(), 2);
  EXPECT_EQ(now, from_scratch({cheater_, honest_}));
}

TEST_P(Admin, VoidSinceADayLeavesTheEarlierMatches) {
  const std::string token = claim("Mixed");
  ASSERT_EQ(report(token, match_body("d1", "1")).status, 200);
  // Two days put the matches on different UTC dates whatever the clock's starting hour, and keep
  // both inside the week's history.
  clock_->advance(2 * 86400);
  ASSERT_EQ(report(token, match_body("d2", "2")).status, 200);
  // The date comes from the test clock and in UTC. At 23:00 UTC a zone two hours ahead already has
  // the next date, and d2 would then fall before the --since day.
  const QDateTime later =
      QDateTime::fromSecsSinceEpoch(static_cast<qint64>(clock_->now()), Qt::UTC);
  const Ran ran = admin(
      {"void", "--player", "Mixed", "--since", later.date().toString(Qt::ISODate).toStdString()});
  ASSERT_EQ(ran.code, 0) << ran.output;
  start_server({"--rate-unverified"});
  const QJsonArray counted = matches_of(history(token));
  ASSERT_EQ(counted.size(), 1);
  // Seed 1 belongs to d1, so d2, played on the --since day itself, was voided: the bound is
  // inclusive.
  EXPECT_EQ(counted[0].toObject().value("seed"), "1");
  EXPECT_EQ(everything({token}), from_scratch({token}));
}

TEST_P(Admin, AnErasedPlayerIsGoneEverywhereAndTheNameFree) {
  play();
  const Ran ran = admin({"erase", "--player", "Cheater"});
  ASSERT_EQ(ran.code, 0) << ran.output;
  start_server({"--rate-unverified"});
  const std::string now = everything({cheater_, honest_});
  // The text includes the histories asked for with the erased player's old token, so that token
  // must no longer lead to the name either.
  EXPECT_EQ(now.find("Cheater"), std::string::npos) << now;
  // The honest player's report of the erased match is the first one now, and counts.
  const QJsonArray counted = matches_of(history(honest_));
  // Erasing differs from voiding here: the original is gone, so the former copy counts and the
  // total is three rather than two.
  EXPECT_EQ(counted.size(), 3);
  EXPECT_EQ(now, from_scratch({cheater_, honest_}));
  // Claimed only after the comparison, so that the new player is in neither text. A name still
  // taken would answer 409.
  const Reply again = client().post_json(
      "/api/players", QJsonObject{{"name", "Cheater"}, {"client", "desktop"}, {"version", "2.2"}});
  EXPECT_EQ(again.status, 201) << again.body;
}

TEST_P(Admin, ScoringOffStoresLaterReportsVoidedAndOnCountsAgain) {
  const std::string token = claim("Switch");
  // No restart follows, so the running server has to notice the switch made by another process by
  // the next report.
  ASSERT_EQ(admin({"disable-scoring", "--player", "Switch"}).code, 0);
  const Reply off = report(token, match_body("s1", "1"));
  ASSERT_EQ(off.status, 200);
  EXPECT_FALSE(off.json->value("rated").toBool());
  EXPECT_EQ(off.json->value("reason"), "voided");
  ASSERT_EQ(admin({"enable-scoring", "--player", "Switch"}).code, 0);
  const Reply on = report(token, match_body("s2", "2"));
  EXPECT_TRUE(on.json->value("rated").toBool()) << on.body;
  EXPECT_EQ(everything({token}), from_scratch({token}));
}

TEST_P(Admin, TheBackupServesTheSameBoards) {
  play();
  const fs::path copy = dir_ / "backup.db";
  const Ran ran = admin({"backup", copy.string()});
  // On PostgreSQL the command refuses with code 2 and names pg_dump, so there is no copy to serve.
  if (GetParam() == Backend::postgresql) {
    EXPECT_EQ(ran.code, 2);
    EXPECT_NE(ran.output.find("pg_dump"), std::string::npos) << ran.output;
    return;
  }
  ASSERT_EQ(ran.code, 0) << ran.output;
  const std::string served = everything({cheater_, honest_});
  server_.stop(SIGTERM);
  // From here both the server and admin() work on the copy.
  database_ = "sqlite:" + copy.string();
  start_server({"--rate-unverified"});
  EXPECT_EQ(everything({cheater_, honest_}), served);
  // A backup never overwrites a file.
  EXPECT_EQ(admin({"backup", copy.string()}).code, 1);
}

TEST_P(Admin, ExportCheckAndTheAuditOfEveryCommand) {
  play();
  const Ran exported = admin({"export", "--player", "Honest"});
  ASSERT_EQ(exported.code, 0) << exported.output;
  std::istringstream lines(exported.output);
  std::map<std::string, int> tables;
  for (std::string line; std::getline(lines, line);) {
    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
    // A line that is not a JSON object parses to an empty one and fails here.
    ASSERT_TRUE(object.contains("row")) << line;
    ++tables[object.value("table").toString().toStdString()];
    EXPECT_FALSE(object.value("row").toObject().contains("token_hash")) << line;
  }
  EXPECT_EQ(tables["players"], 1);
  // The uncounted copy is exported too: two matches of its own kind plus the copy make three.
  EXPECT_EQ(tables["matches"], 3);
  EXPECT_GE(tables["name_keys"], 1);

  const Ran checked = admin({"check"});
  EXPECT_EQ(checked.code, 0) << checked.output;
  EXPECT_NE(checked.output.find("integrity ok, schema version "), std::string::npos);
  ASSERT_EQ(admin({"disable-scoring", "--player", "Cheater"}).code, 0);

  const Ran audit = admin({"audit"});
  ASSERT_EQ(audit.code, 0) << audit.output;
  std::istringstream audited(audit.output);
  std::vector<std::string> commands;
  for (std::string line; std::getline(audited, line);) {
    std::istringstream fields(line);
    std::string at, command, player;
    // Only the first three fields are read; a command without a player has "-" in the third.
    fields >> at >> command >> player;
    commands.push_back(command + " " + player);
  }
  // Entries come oldest first, and the audit command does not list itself.
  EXPECT_EQ(commands,
            (std::vector<std::string>{"export Honest", "check -", "disable-scoring Cheater"}));
}

TEST_P(Admin, WrongCommandsSayWhyAndChangeNothing) {
  play();
  const std::string before = everything({cheater_, honest_});
  // Code 1 is for a well-formed command that finds no such player, code 2 for a command line that
  // is itself wrong.
  const struct {
    std::vector<std::string> args;
    int code;
    const char* says;
  } cases[] = {
      {{"void", "--player", "Nobody"}, 1, "no player named Nobody"},
      {{"void"}, 2, "needs --player"},
      {{"void", "--player", "Cheater", "--since", "yesterday"}, 2, "YYYY-MM-DD"},
      {{"launch"}, 2, "unknown admin command"},
      {{"erase", "--player", "Cheater", "--force"}, 2, "unknown argument"},
  };
  for (const auto& c : cases) {
    const Ran ran = admin(c.args);
    EXPECT_EQ(ran.code, c.code) << ran.output;
    EXPECT_NE(ran.output.find(c.says), std::string::npos) << ran.output;
  }
  EXPECT_EQ(everything({cheater_, honest_}), before);
  // Refused commands leave no audit entry either.
  EXPECT_EQ(admin({"audit"}).output, "");
}

INSTANTIATE_TEST_SUITE_P(Backends, Admin, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         backend_name);

}  // namespace
}  // namespace portal_test
