// Several portals on one database, as a host runs them behind a balancer: started at the same
// moment on a new, an older and a newer database, then used through all of them at once.
#include <signal.h>

#include <QJsonArray>
#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <thread>

#include "database_access.h"
#include "pg_cluster.h"
#include "played_reports.h"
#include "portal_fixture.h"
#include "schema.h"

namespace portal_test {
namespace {

constexpr int kInstances = 3;
// Past the age at which a portal rebuilds a leaderboard it has cached.
constexpr double kBoardAged = 3.0;

// The tokens of the players in the fixtures of the first schema.
const char* const kAsyaToken = "wWjkM7f6bqPsCjPWBw37MkoXnrZlbsZ5ZbhwC4UQRlM";
const char* const kBorisToken = "R0jEXxC3bjUdy-uZHLRHb6ZxFtv0lKmX4mehe0vwdAU";

QJsonObject claim_body(const std::string& name) {
  return QJsonObject{
      {"name", QString::fromStdString(name)}, {"client", "desktop"}, {"version", "2.2"}};
}

std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t line_count(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A player's line on a leaderboard, or an empty object.
QJsonObject board_row(const Reply& board, const QString& name) {
  if (!board.json) return {};
  for (const QJsonValue& row : board.json->value("players").toArray()) {
    if (row.toObject().value("name").toString() == name) return row.toObject();
  }
  return {};
}

class Instances : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir("tarvel-portal-instances");
    if (GetParam() == Backend::postgresql) {
      std::string why;
      PgCluster* cluster = PgCluster::get(why);
      if (!cluster) GTEST_SKIP() << "PostgreSQL tests skipped: " << why;
      database_ = cluster->new_database_url();
    } else {
      database_ = "sqlite:" + (dir_ / "portal.db").string();
    }
    clock_ = std::make_unique<TestClock>(dir_ / "clock");
  }

  void TearDown() override {
    for (PortalProcess& server : servers_) {
      if (server.pid() > 0) server.stop(SIGKILL);
    }
    std::filesystem::remove_all(dir_);
  }

  std::vector<std::string> arguments() const {
    return {"--listen",   "127.0.0.1:0", "--database", database_,        "--clock-file",
            clock_file(), "--threads",   "8",          "--read-timeout", "1"};
  }
  std::string clock_file() const { return clock_->file().string(); }
  std::filesystem::path log(int i) const { return dir_ / ("server" + std::to_string(i) + ".log"); }

  // Every instance is launched before any is waited for, so they meet the database together.
  void start_together(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = arguments();
    args.insert(args.end(), extra.begin(), extra.end());
    for (int i = 0; i < kInstances; ++i) {
      std::filesystem::remove(log(i));
      ASSERT_TRUE(servers_[static_cast<size_t>(i)].launch(args, log(i).string()));
    }
    clients_.clear();
    for (int i = 0; i < kInstances; ++i) {
      PortalProcess& server = servers_[static_cast<size_t>(i)];
      ASSERT_TRUE(server.wait_until_listening()) << "instance " << i << ": " << server.errors();
      clients_.push_back(std::make_unique<GameClient>(server.port()));
    }
  }

  // How many instances' logs hold `text`.
  int logs_saying(const std::string& text) const {
    int count = 0;
    for (int i = 0; i < kInstances; ++i) {
      if (read_text(log(i)).find(text) != std::string::npos) ++count;
    }
    return count;
  }

  void expect_latest_schema_recorded_once() {
    DatabaseAccess db(database_);
    ASSERT_TRUE(db.is_open());
    const int latest = portal::latest_schema_version();
    EXPECT_EQ(db.number("SELECT MAX(version) FROM schema_version"), latest);
    EXPECT_EQ(db.number("SELECT COUNT(*) FROM schema_version"), latest);
  }

  GameClient& on(int i) { return *clients_[static_cast<size_t>(i % kInstances)]; }
  int port(int i) const { return servers_[static_cast<size_t>(i % kInstances)].port(); }

  std::filesystem::path dir_;
  std::string database_;
  std::unique_ptr<TestClock> clock_;
  std::array<PortalProcess, kInstances> servers_;
  std::vector<std::unique_ptr<GameClient>> clients_;
};

class Fresh : public Instances {};

// Name claims, reports, retries and board reads spread over three instances started at once:
// they behave as one portal, limits included.
TEST_P(Fresh, ThreeStartedAtOnceActAsOne) {
  start_together();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(logs_saying("made the database's tables"), 1);
  expect_latest_schema_recorded_once();

  // Three lookalikes sent to the three at the same moment: one of them is given. They differ
  // in every letter's case-folded form and meet only in how they look (capital I, small L, one).
  std::array<Reply, kInstances> twins;
  {
    const char* const lookalikes[kInstances] = {"TwIn", "Twln", "Tw1n"};
    std::vector<std::thread> claims;
    for (int i = 0; i < kInstances; ++i) {
      claims.emplace_back([&, i] {
        twins[static_cast<size_t>(i)] = GameClient(port(i)).post_json(
            "/api/players", claim_body(lookalikes[static_cast<size_t>(i)]));
      });
    }
    for (auto& claim : claims) claim.join();
  }
  std::string token;
  int given = 0;
  for (const Reply& reply : twins) {
    if (reply.status == 201) {
      ++given;
      token = reply.json->value("token").toString().toStdString();
    } else {
      EXPECT_EQ(reply.status, 409) << reply.body;
    }
  }
  ASSERT_EQ(given, 1);
  // Taken on one, refused on each, in any case.
  EXPECT_EQ(on(1).post_json("/api/players", claim_body("TWIN")).status, 409);
  EXPECT_EQ(on(2).post_json("/api/players", claim_body("TW1N")).status, 409);

  // The address has made 5 of its 10 claims; 5 more on any instances, then each refuses.
  const Reply racer = on(0).post_json("/api/players", claim_body("Racer"));
  ASSERT_EQ(racer.status, 201);
  const std::string racer_token = racer.json->value("token").toString().toStdString();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(on(i + 1).post_json("/api/players", claim_body("Extra" + std::to_string(i))).status,
              201)
        << i;
  }
  for (int i = 0; i < kInstances; ++i) {
    EXPECT_EQ(on(i).post_json("/api/players", claim_body("Late")).status, 429) << i;
  }

  // 11 quick reports of one token, sent together to the three: the burst of 10 holds.
  constexpr int kQuick = 11;
  std::array<Reply, kQuick> quick;
  {
    std::vector<std::thread> senders;
    for (int k = 0; k < kQuick; ++k) {
      senders.emplace_back([&, k] {
        quick[static_cast<size_t>(k)] = GameClient(port(k)).post_json(
            "/api/matches", match_body("q" + std::to_string(k), std::to_string(100 + k)), token);
      });
    }
    for (auto& sender : senders) sender.join();
  }
  std::map<int, int> statuses;
  int answered = -1;
  for (int k = 0; k < kQuick; ++k) {
    ++statuses[quick[static_cast<size_t>(k)].status];
    if (quick[static_cast<size_t>(k)].status == 200) answered = k;
  }
  EXPECT_EQ(statuses[200], kQuick - 1);
  EXPECT_EQ(statuses[429], 1);
  ASSERT_GE(answered, 0);

  // A retry gets the first reply from every instance, though the burst is spent.
  const Reply& first = quick[static_cast<size_t>(answered)];
  for (int i = 0; i < kInstances; ++i) {
    const Reply again = on(i).post_json(
        "/api/matches", match_body("q" + std::to_string(answered), std::to_string(100 + answered)),
        token);
    EXPECT_EQ(again.status, 200) << i;
    EXPECT_EQ(again.body, first.body) << i;
  }

  // Every board is read (and cached), a report is made on one instance, and once the caches
  // have aged every board shows it.
  for (int i = 0; i < kInstances; ++i) {
    EXPECT_TRUE(board_row(on(i).get("/api/leaderboard?period=all"), "Racer").isEmpty());
  }
  const Reply won = on(0).post_json("/api/matches", first_played(7, true).body, racer_token);
  ASSERT_EQ(won.status, 200) << won.body;
  const int rating = won.json->value("rating").toInt();
  ASSERT_GT(rating, 1000);
  clock_->advance(kBoardAged);
  for (int i = 0; i < kInstances; ++i) {
    for (const char* period : {"all", "week"}) {
      const QJsonObject row =
          board_row(on(i).get(std::string("/api/leaderboard?period=") + period), "Racer");
      EXPECT_EQ(row.value("rating").toInt(), rating) << i << period;
      EXPECT_EQ(row.value("wins_easy").toInt(), 1) << i << period;
    }
  }
  EXPECT_EQ(
      on(2).get("/api/history?period=all", racer_token).json->value("matches").toArray().size(), 1);

  // The claim window moves on for every instance alike.
  clock_->advance(601);
  EXPECT_EQ(on(2).post_json("/api/players", claim_body("Late")).status, 201);
}

INSTANTIATE_TEST_SUITE_P(Backends, Fresh, ::testing::Values(Backend::postgresql), backend_name);

// What a database keeps across starts, on either backend (three processes share one SQLite file
// as well).
class Lasting : public Instances {};

// The allowances live in the database: a restart gives none of them back.
TEST_P(Lasting, AllowancesOutliveARestart) {
  start_together();
  ASSERT_FALSE(HasFatalFailure());
  const Reply owner = on(0).post_json("/api/players", claim_body("Keeper"));
  ASSERT_EQ(owner.status, 201);
  const std::string token = owner.json->value("token").toString().toStdString();
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(on(i).post_json("/api/players", claim_body("x")).status, 400);  // counted too
  }
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(on(k)
                  .post_json("/api/matches", match_body("k" + std::to_string(k), std::to_string(k)),
                             token)
                  .status,
              200);
  }
  for (PortalProcess& server : servers_) EXPECT_EQ(server.stop(SIGTERM), 0);
  start_together();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(on(1).post_json("/api/players", claim_body("Again")).status, 429);
  EXPECT_EQ(on(2).post_json("/api/matches", match_body("k10", "10"), token).status, 429);
  clock_->advance(1);
  EXPECT_EQ(on(2).post_json("/api/matches", match_body("k10", "10"), token).status, 200);
}

// A database made before schema versions, with players and matches: three instances started
// together upgrade it once, and everything in it reads as before (they count every report, as
// that build did; none of its reports had a proof).
TEST_P(Lasting, ThreeStartedAtOnceUpgradeAnOlderDatabaseOnceAndLoseNothing) {
  {
    DatabaseAccess db(database_);
    ASSERT_TRUE(db.is_open());
    const char* file =
        GetParam() == Backend::sqlite ? "first_schema_sqlite.sql" : "first_schema_postgresql.sql";
    ASSERT_TRUE(db.run_file(std::filesystem::path(TARVEL_PORTAL_FIXTURES) / file));
  }
  start_together({"--rate-unverified"});
  ASSERT_FALSE(HasFatalFailure());
  const int latest = portal::latest_schema_version();
  EXPECT_EQ(logs_saying("upgraded the database from schema version 1 to " + std::to_string(latest)),
            1);
  EXPECT_EQ(logs_saying("made the database's tables"), 0);
  expect_latest_schema_recorded_once();
  {
    DatabaseAccess db(database_);
    EXPECT_EQ(db.number("SELECT COUNT(*) FROM players"), 3);
    EXPECT_EQ(db.number("SELECT COUNT(*) FROM matches"), 5);
  }

  for (int i = 0; i < kInstances; ++i) {
    const Reply board = on(i).get("/api/leaderboard?period=all");
    ASSERT_EQ(board.status, 200) << i;
    const QJsonArray players = board.json->value("players").toArray();
    ASSERT_EQ(players.size(), 2) << i;  // one who never played is not listed
    EXPECT_EQ(players[0].toObject().value("name").toString(), "Boris");
    EXPECT_EQ(players[1].toObject().value("name").toString(), QString::fromUtf8("Ася"));
    const QJsonObject boris = players[0].toObject();
    EXPECT_EQ(boris.value("rating").toInt(), 1121);
    EXPECT_EQ(boris.value("wins_medium").toInt(), 1);
    EXPECT_EQ(boris.value("losses_medium").toInt(), 1);
    const QJsonObject asya = players[1].toObject();
    EXPECT_EQ(asya.value("rating").toInt(), 1008);
    EXPECT_EQ(asya.value("wins_hard").toInt(), 1);  // her second win on one map counts nowhere
    EXPECT_EQ(asya.value("losses_easy").toInt(), 1);
  }
  const Reply history = on(1).get("/api/history?period=all&all=1", kAsyaToken);
  ASSERT_TRUE(history.json);
  EXPECT_EQ(history.json->value("name").toString(), QString::fromUtf8("Ася"));
  const QJsonArray matches = history.json->value("matches").toArray();
  ASSERT_EQ(matches.size(), 3);
  const int chain[][2] = {{1000, 1508}, {1508, 1008}, {1008, 1008}};
  for (qsizetype m = 0; m < matches.size(); ++m) {
    EXPECT_EQ(matches[m].toObject().value("rating_before").toInt(), chain[m][0]) << m;
    EXPECT_EQ(matches[m].toObject().value("rating").toInt(), chain[m][1]) << m;
  }

  // A report the old build stored is recognised as a retry; new ones go on from there.
  const Reply retry =
      on(2).post_json("/api/matches", match_body("a1", "11", "win", "hard", "L"), kAsyaToken);
  EXPECT_EQ(retry.status, 200);
  ASSERT_TRUE(retry.json);
  EXPECT_EQ(retry.json->value("rating_before").toInt(), 1000);
  EXPECT_EQ(retry.json->value("rating").toInt(), 1508);
  EXPECT_EQ(on(2)
                .post_json("/api/matches", match_body("a1", "11", "loss", "hard", "L"), kAsyaToken)
                .status,
            409);
  const Reply next =
      on(0).post_json("/api/matches", match_body("b2", "23", "win", "easy"), kBorisToken);
  ASSERT_EQ(next.status, 200) << next.body;
  EXPECT_EQ(next.json->value("rating_before").toInt(), 1121);
  EXPECT_EQ(on(1).post_json("/api/players", claim_body("Boris")).status, 409);
  EXPECT_EQ(on(1).post_json("/api/players", claim_body("Newcomer")).status, 201);
}

// A database that a newer build has had: the portal refuses it in one line and leaves it be.
TEST_P(Lasting, OneSchemaVersionAheadIsRefusedInOneLine) {
  const int latest = portal::latest_schema_version();
  {
    PortalProcess first;
    ASSERT_TRUE(first.start(arguments())) << first.errors();
    EXPECT_EQ(first.stop(SIGTERM), 0);
    DatabaseAccess db(database_);
    ASSERT_TRUE(db.run("INSERT INTO schema_version (version, applied_at) VALUES (" +
                       std::to_string(latest + 1) + ", 0)"));
  }
  std::string output;
  EXPECT_EQ(PortalProcess::run_to_exit(arguments(), output), 1) << output;
  EXPECT_EQ(line_count(output), 1u) << output;
  EXPECT_NE(output.find("schema version " + std::to_string(latest + 1)), std::string::npos)
      << output;
  DatabaseAccess db(database_);
  EXPECT_EQ(db.number("SELECT COUNT(*) FROM schema_version"), latest + 1);
}

// A host's log gets the listening line and nothing else from a normal start: no notice per
// table, no word about the schema.
TEST_P(Lasting, ANormalStartSaysOneLine) {
  PortalProcess server;
  const std::filesystem::path first = dir_ / "first.log";
  ASSERT_TRUE(server.start(arguments(), first.string())) << server.errors();
  EXPECT_EQ(server.stop(SIGTERM), 0);
  EXPECT_EQ(line_count(read_text(first)), 1u) << read_text(first);  // the tables were made
  const std::filesystem::path second = dir_ / "second.log";
  ASSERT_TRUE(server.start(arguments(), second.string())) << server.errors();
  EXPECT_EQ(GameClient(server.port()).get("/api/leaderboard?period=all").status, 200);
  EXPECT_EQ(server.stop(SIGTERM), 0);
  EXPECT_EQ(read_text(second), "");
}

// The policy the counts follow is the database's: an instance started under another one on a
// PostgreSQL that running instances use is refused in one line that says so, and the database
// is left as it was; once they are all stopped, the start counts everything again.
TEST_P(Fresh, AnotherPolicyIsRefusedWhileInstancesRunAndTakenWhenNoneDoes) {
  start_together();
  ASSERT_FALSE(HasFatalFailure());
  const Reply claimed = on(0).post_json("/api/players", claim_body("OldClient"));
  ASSERT_EQ(claimed.status, 201);
  const std::string token = claimed.json->value("token").toString().toStdString();
  const Reply plain = on(1).post_json("/api/matches", match_body("p1", "3"), token);
  ASSERT_EQ(plain.status, 200);
  EXPECT_EQ(plain.json->value("reason").toString(), "unverified");

  std::vector<std::string> args = arguments();
  args.push_back("--rate-unverified");
  std::string output;
  EXPECT_EQ(PortalProcess::run_to_exit(args, output), 1) << output;
  EXPECT_EQ(line_count(output), 1u) << output;
  EXPECT_NE(output.find("--rate-unverified"), std::string::npos) << output;
  EXPECT_NE(output.find("instances running on it"), std::string::npos) << output;
  EXPECT_EQ(on(2).get("/api/leaderboard?period=all").json->value("players").toArray().size(), 0);

  // One instance still running is enough to refuse.
  for (int i = 1; i < kInstances; ++i) servers_[static_cast<size_t>(i)].stop(SIGTERM);
  EXPECT_EQ(PortalProcess::run_to_exit(args, output), 1) << output;
  servers_[0].stop(SIGTERM);
  start_together({"--rate-unverified"});
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(logs_saying("counted every rating again"), 1);
  const QJsonArray players =
      on(2).get("/api/leaderboard?period=all").json->value("players").toArray();
  ASSERT_EQ(players.size(), 1);
  EXPECT_GT(players[0].toObject().value("rating").toInt(), 1000);
}

INSTANTIATE_TEST_SUITE_P(Backends, Lasting, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         backend_name);

}  // namespace
}  // namespace portal_test
