// Which reports count: only verified ones, each match once, a map once per player. Forged,
// copied and repeated reports are stored and move nothing; a database counted under the old rule
// is counted again as a fresh portal would have counted its reports.
#include <signal.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>

#include "database_access.h"
#include "glicko.h"
#include "names.h"
#include "played_reports.h"
#include "portal_fixture.h"
#include "proofs.h"
#include "schema.h"
#include "service.h"
#include "store.h"

namespace portal_test {
namespace {

constexpr double kDay = 86400;

// The body with its proof's decisions replaced.
QJsonObject with_decisions(QJsonObject body, const QString& decisions) {
  QJsonObject proof = body["proof"].toObject();
  proof["decisions"] = decisions;
  body["proof"] = proof;
  return body;
}

// The body under another match_id: the same seed and round, another moment.
QJsonObject with_ms(QJsonObject body, int ms) {
  QStringList id = body["match_id"].toString().split('-');
  id[2] = QString::number(ms);
  body["match_id"] = id.join('-');
  return body;
}

// An own cell at the start of `setup`'s match, for a tap that only selects.
int own_cell(const MatchSetup& setup) {
  Match match(setup);
  match.begin();
  const MatchState& state = match.state();
  for (std::size_t i = 0; i < state.cells.size(); ++i)
    if (state.cells[i].owner == 0) return static_cast<int>(i);
  return -1;
}

// The same decisions with a dialog opened and closed and a cell selected and let go first:
// steps that change nothing on the board.
QString padded(const PlayedReport& played) {
  const QString decisions = played.body["proof"].toObject()["decisions"].toString();
  return QStringLiteral("o c t%1 t-1 o c ").arg(own_cell(played.setup)) + decisions;
}

// A hard win with a proof of another engine and a decision text of nothing: stored, never played.
QJsonObject junk_win() {
  QJsonObject junk = match_body("9-12-1", "9", "win", "hard", "S");
  junk["proof"] = QJsonObject{{"format", 1},     {"engine", "0000000000000000"},
                              {"size", "S"},     {"colours", 2},
                              {"level", "hard"}, {"character", "firm"},
                              {"fog", false},    {"symmetry", false},
                              {"first", 0},      {"decisions", "x"}};
  return junk;
}

portal::ProofJudgement judge(const QJsonObject& body) {
  const QString match_id = body["match_id"].toString();
  return portal::judge_proof(body["proof"], body["result"].toString(),
                             body["seed"].toString().toLongLong(), body["size"].toString(),
                             body["level"].toString(), match_id);
}

// A match played through the engine by a human who also does everything that changes nothing:
// selects and lets go before each strike, places a point and takes it back before spreading,
// and opens and closes a dialog at each turn. The same seed and the same strikes as the plain
// scripted human, so the same match.
MatchRecord play_fidgeting(const MatchSetup& setup) {
  Match match(setup);
  match.begin();
  MatchRecord record{setup, {}};
  const auto act = [&](HumanAction a) {
    record.actions.push_back({RecordedAction::Kind::act, a, match.steps()});
    match.act(a);
  };
  const auto dialog = [&] {
    record.actions.push_back({RecordedAction::Kind::dialog_opened, {}, match.steps()});
    match.offer_replaced();
    record.actions.push_back({RecordedAction::Kind::dialog_closed, {}, match.steps()});
    match.recheck();
  };
  for (int guard = 0; guard < 200000 && match.phase() != Phase::over; ++guard) {
    if (match.offer_open()) {
      act(HumanAction::accept_stall());
    } else if (match.phase() == Phase::ai) {
      match.run_computer();
    } else if (match.phase() == Phase::play) {
      const MatchState& state = match.state();
      bool struck = false;
      for (const AttackOption& o : Sim::list_attacks(state, state.turn)) {
        if (o.ad <= o.dd) continue;
        act(HumanAction::tap(o.from));
        act(HumanAction::tap(-1));
        dialog();
        act(HumanAction::tap(o.from));
        act(HumanAction::tap(o.to));
        struck = true;
        break;
      }
      if (!struck) act(HumanAction::request_end());
    } else if (match.phase() == Phase::spend) {
      const MatchState& state = match.state();
      for (std::size_t i = 0; i < state.cells.size(); ++i) {
        if (match.may_fill(static_cast<int>(i))) {
          act(HumanAction::tap(static_cast<int>(i)));
          act(HumanAction::undo());
          break;
        }
      }
      act(HumanAction::auto_spend());
      act(HumanAction::request_end());
    }
    if (match.phase() != Phase::over && match.state().round > 60) act(HumanAction::surrender());
  }
  return record;
}

// What a proof's identity is made of, as a table: every spelling of one match gives one
// identity, and another match gives another.
TEST(ProofIdentity, OneMatchOneIdentityHoweverItIsSpelled) {
  const PlayedReport win = first_played(300, true);
  const portal::ProofJudgement base = judge(win.body);
  ASSERT_EQ(base.kind, portal::ProofJudgement::Kind::verified);
  ASSERT_EQ(base.identity.size(), 64);
  EXPECT_EQ(base.colours, 2);
  EXPECT_EQ(base.symmetry, false);

  QJsonObject zero_round = win.body;
  {
    QStringList id = zero_round["match_id"].toString().split('-');
    id[1] = "00" + id[1];
    zero_round["match_id"] = id.join('-');
  }
  const std::optional<Proof> fidgeted = proof_of(play_fidgeting(win.setup));
  ASSERT_TRUE(fidgeted);
  const QJsonObject fidgeting = played_body(win.setup, *fidgeted, true, win.round, 9);
  ASSERT_NE(fidgeting["proof"].toObject()["decisions"], win.body["proof"].toObject()["decisions"]);

  const PlayedReport other = first_played(win.seed + 1, true);
  struct Case {
    const char* what;
    QJsonObject body;
    bool same;
  };
  const Case cases[] = {
      {"the same report again", win.body, true},
      {"another match_id", with_ms(win.body, 777), true},
      {"leading zeros in the round", zero_round, true},
      {"dialog marks and a selecting tap in front", with_decisions(win.body, padded(win)), true},
      {"selections, points taken back and dialogs all through", fidgeting, true},
      {"another match on another map", other.body, false},
      {"a surrender on the same map", surrendered(win.setup).body, false},
  };
  for (const Case& c : cases) {
    const portal::ProofJudgement judged = judge(c.body);
    ASSERT_EQ(judged.kind, portal::ProofJudgement::Kind::verified)
        << c.what << judged.error.toStdString();
    EXPECT_EQ(judged.identity == base.identity, c.same) << c.what;
  }
}

class Rating : public PortalTest {
 protected:
  // Every rating and every count the portal shows or keeps, as one text to compare.
  std::string standings(const std::vector<std::string>& tokens) {
    std::string out;
    for (const char* period : {"all", "week"}) out += board(period).body + "\n";
    for (const std::string& token : tokens) out += history(token, "all").body + "\n";
    DatabaseAccess db(database_);
    for (const char* sql :
         {"SELECT COUNT(*) FROM player_days", "SELECT SUM(rated_matches) FROM players",
          "SELECT COUNT(*) FROM matches WHERE rated = 1",
          "SELECT SUM(wins_easy + losses_easy + wins_medium + losses_medium + wins_hard"
          " + losses_hard + verified_wins_easy + verified_wins_medium + verified_wins_hard)"
          " FROM player_days",
          "SELECT SUM(wins_easy + losses_easy + wins_medium + losses_medium + wins_hard"
          " + losses_hard + verified_wins_easy + verified_wins_medium + verified_wins_hard)"
          " FROM players"}) {
      out += std::to_string(db.number(sql)) + " ";
    }
    return out;
  }
  std::string read_log() {
    std::ifstream in(dir_ / "server.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  int stored(const std::string& token) {
    return static_cast<int>(client()
                                .get("/api/history?period=all&all=1", token)
                                .json->value("matches")
                                .toArray()
                                .size());
  }
};

// Every forgery tried on the release portal, each a row: the reply is an ordinary one
// (rating_before equal to rating), marked not rated with its reason; the report is stored; and
// no rating and no count anywhere moves.
TEST_P(Rating, NoForgeryMovesARatingOrACount) {
  start_server({"--no-limits"});
  const std::string honest = claim("Honest");
  const std::string thief = claim("Thief");
  const std::string loser = claim("Loser");
  const std::vector<std::string> tokens{honest, thief, loser};

  const PlayedReport win = first_played(500, true);
  const Reply counted = report(honest, win.body);
  ASSERT_EQ(counted.status, 200) << counted.body;
  EXPECT_TRUE(counted.json->value("rated").toBool());
  EXPECT_FALSE(counted.json->contains("reason"));
  EXPECT_GT(counted.json->value("rating").toInt(), 1000);

  // A map the loser lost on, fairly; the wins on it come after.
  const PlayedReport later_win = first_played(win.seed + 1, true);
  const Reply lost = report(loser, surrendered(later_win.setup).body);
  ASSERT_EQ(lost.status, 200) << lost.body;
  EXPECT_TRUE(lost.json->value("rated").toBool());

  const PlayedReport loss = first_played(later_win.seed + 1, false);
  const QJsonObject junk = junk_win();
  QJsonObject round_2001 = loss.body;
  round_2001["result"] = "win";
  round_2001["match_id"] = QString::number(loss.seed) + "-2001-5";
  QJsonObject zero_seed = with_ms(win.body, 40);
  zero_seed["seed"] = "00" + zero_seed["seed"].toString();
  QJsonObject zero_round = with_ms(win.body, 41);
  {
    QStringList id = zero_round["match_id"].toString().split('-');
    id[1] = "0" + id[1];
    zero_round["match_id"] = id.join('-');
  }

  struct Forgery {
    const char* what;
    const std::string* token;
    std::vector<QJsonObject> bodies;
    const char* reason;
  };
  std::vector<QJsonObject> thirty;
  for (int i = 0; i < 30; ++i) thirty.push_back(with_ms(win.body, 100 + i));
  const std::vector<Forgery> forgeries = {
      {"another engine's proof with junk decisions", &thief, {junk}, "unverified"},
      {"a loss reported as a win at round 2001", &thief, {round_2001}, "unverified"},
      {"no proof at all", &thief, {match_body("1-5-1", "1", "win", "hard", "XL")}, "unverified"},
      {"the same winning proof under 30 new match_ids", &honest, thirty, "copy"},
      {"leading zeros in the seed", &honest, {zero_seed}, "copy"},
      {"leading zeros in the round", &honest, {zero_round}, "copy"},
      {"another player's proof with one's own token", &thief, {win.body}, "copy"},
      {"a padded copy with dialog marks",
       &thief,
       {with_ms(with_decisions(win.body, padded(win)), 50)},
       "copy"},
      {"the same padded copy by its own player",
       &honest,
       {with_ms(with_decisions(win.body, padded(win)), 51)},
       "copy"},
      {"wins on a map after a loss on it", &loser, {later_win.body}, "practice"},
      {"and the same win again, twice",
       &loser,
       {with_ms(later_win.body, 60),
        with_ms(with_decisions(later_win.body, padded(later_win)), 61)},
       "copy"},
  };
  for (const Forgery& f : forgeries) {
    const std::string before = standings(tokens);
    const int kept = stored(*f.token);
    for (const QJsonObject& body : f.bodies) {
      const Reply r = report(*f.token, body);
      ASSERT_EQ(r.status, 200) << f.what << ": " << r.body;
      ASSERT_TRUE(r.json) << f.what;
      EXPECT_FALSE(r.json->value("rated").toBool(true)) << f.what;
      EXPECT_EQ(r.json->value("reason").toString().toStdString(), f.reason) << f.what;
      EXPECT_EQ(r.json->value("rating_before").toInt(), r.json->value("rating").toInt()) << f.what;
    }
    EXPECT_EQ(standings(tokens), before) << f.what;
    EXPECT_EQ(stored(*f.token), kept + static_cast<int>(f.bodies.size())) << f.what;
  }

  // The history lists the counted matches; with all=1 every stored one, with its reason.
  const QJsonArray mine = history(honest).json->value("matches").toArray();
  ASSERT_EQ(mine.size(), 1);
  EXPECT_TRUE(mine[0].toObject().value("rated").toBool());
  const Reply everything = client().get("/api/history?period=all&all=1", honest);
  const QJsonArray all = everything.json->value("matches").toArray();
  ASSERT_EQ(all.size(), 1 + 30 + 3);
  EXPECT_FALSE(all[0].toObject().contains("reason"));
  for (qsizetype i = 1; i < all.size(); ++i) {
    EXPECT_EQ(all[i].toObject().value("reason").toString(), "copy") << i;
    EXPECT_FALSE(all[i].toObject().value("rated").toBool()) << i;
  }
  // The board: the two with a counted match, each counted once.
  const QJsonArray players = board("all").json->value("players").toArray();
  ASSERT_EQ(players.size(), 2);
  const QJsonObject top = players[0].toObject();
  EXPECT_EQ(top.value("name").toString(), "Honest");
  EXPECT_EQ(top.value("wins_easy").toInt(), 1);
  EXPECT_EQ(top.value("verified_wins_easy").toInt(), 1);
  EXPECT_EQ(players[1].toObject().value("losses_easy").toInt(), 1);
  EXPECT_EQ(players[1].toObject().value("wins_easy").toInt(), 0);
  // A retry of a stored report gets its reply again, reason and all.
  EXPECT_EQ(report(thief, win.body).body, report(thief, win.body).body);
  EXPECT_EQ(report(thief, win.body).json->value("reason").toString(), "copy");
  for (const char* bad : {"&all=2", "&all=", "&all=1&all=1"}) {
    EXPECT_EQ(client().get(std::string("/api/history?period=all") + bad, honest).status, 400)
        << bad;
  }
}

// The proof is kept beside its match as the report carried it, verified or not; a report
// without one keeps none.
TEST_P(Rating, EachStoredReportKeepsItsProof) {
  start_server({"--no-limits"});
  const std::string token = claim("Keeper");
  const PlayedReport win = first_played(700, true);
  QJsonObject other_engine = first_played(win.seed + 1, false).body;
  {
    QJsonObject proof = other_engine["proof"].toObject();
    proof["engine"] = "0000000000000000";
    other_engine["proof"] = proof;
  }
  struct Kept {
    const char* what;
    QJsonObject body;
    bool rated;
  };
  const std::vector<Kept> cases = {
      {"a verified win", win.body, true},
      {"another engine's proof", other_engine, false},
      {"no proof", match_body("3-5-1", "3", "win", "hard", "XL"), false},
  };
  DatabaseAccess db(database_);
  for (const Kept& c : cases) {
    const Reply r = report(token, c.body);
    ASSERT_EQ(r.status, 200) << c.what << ": " << r.body;
    EXPECT_EQ(r.json->value("rated").toBool(), c.rated) << c.what;
    const std::string match_id = c.body["match_id"].toString().toStdString();
    const std::string where = " FROM matches WHERE match_id = '" + match_id + "'";
    if (!c.body.contains("proof")) {
      EXPECT_EQ(db.number("SELECT COUNT(*)" + where + " AND proof IS NULL"), 1) << c.what;
      continue;
    }
    const std::string text =
        QJsonDocument(c.body["proof"].toObject()).toJson(QJsonDocument::Compact).toStdString();
    ASSERT_EQ(text.find('\''), std::string::npos) << c.what;
    EXPECT_EQ(db.number("SELECT COUNT(*)" + where + " AND proof = '" + text + "'"), 1) << c.what;
  }
}

// With --require-proof whatever does not verify is refused, nothing stored.
TEST_P(Rating, RequireProofRefusesWhatDoesNotVerify) {
  start_server({"--require-proof"});
  const std::string token = claim("Strict");
  const PlayedReport loss = first_played(700, false);
  QJsonObject foreign = loss.body;
  QJsonObject proof = foreign["proof"].toObject();
  proof["engine"] = "0123456789abcdef";
  foreign["proof"] = proof;
  QJsonObject beyond = loss.body;
  beyond["result"] = "win";
  beyond["match_id"] = QString::number(loss.seed) + "-2001-5";
  const std::pair<const char*, QJsonObject> refused[] = {
      {"no proof", match_body("1-3-1", "1")},
      {"another engine", foreign},
      {"past the round cap", beyond},
  };
  for (const auto& [what, body] : refused) {
    const Reply r = report(token, body);
    EXPECT_EQ(r.status, 422) << what << ": " << r.body;
    ASSERT_TRUE(r.json) << what;
    EXPECT_FALSE(r.json->value("error").toString().isEmpty()) << what;
  }
  EXPECT_EQ(stored(token), 0);
  const Reply good = report(token, loss.body);
  ASSERT_EQ(good.status, 200) << good.body;
  EXPECT_TRUE(good.json->value("rated").toBool());
  EXPECT_LT(good.json->value("rating").toInt(), 1000);
}

// --rate-unverified counts reports without a proof as old builds did; a start under the other
// policy counts everything again, and back again gives exactly what was counted live.
TEST_P(Rating, AnotherPolicyAtStartCountsEverythingAgain) {
  start_server({"--rate-unverified", "--no-limits"});
  const std::string old_client = claim("OldClient");
  const std::string player = claim("Prover");
  for (int i = 0; i < 4; ++i) {
    const Reply r = report(old_client, match_body("o" + std::to_string(i), std::to_string(10 + i),
                                                  i % 2 ? "loss" : "win", "medium"));
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_TRUE(r.json->value("rated").toBool()) << i;
    // Once the host's clock steps back a day: the count again follows the order the reports came
    // in, as the live one did.
    clock_->advance(i == 1 ? -kDay : kDay / 3);
  }
  // The same map again is practice under either policy.
  EXPECT_EQ(
      report(old_client, match_body("o9", "10", "win", "hard")).json->value("reason").toString(),
      "practice");
  ASSERT_EQ(report(player, first_played(900, true).body).status, 200);
  const std::vector<std::string> tokens{old_client, player};
  const std::string live = standings(tokens);

  server_.stop(SIGTERM);
  start_server({"--no-limits"});
  EXPECT_NE(read_log().find("counted every rating again"), std::string::npos);
  const QJsonArray players = board("all").json->value("players").toArray();
  ASSERT_EQ(players.size(), 1);
  EXPECT_EQ(players[0].toObject().value("name").toString(), "Prover");
  const QJsonArray matches =
      client().get("/api/history?period=all&all=1", old_client).json->value("matches").toArray();
  ASSERT_EQ(matches.size(), 5);
  for (const QJsonValue& m : matches) {
    EXPECT_EQ(m.toObject().value("rating").toInt(), 1000);
    EXPECT_EQ(m.toObject().value("reason").toString(), "unverified");
  }
  EXPECT_EQ(history(old_client).json->value("matches").toArray().size(), 0);

  server_.stop(SIGTERM);
  start_server({"--rate-unverified", "--no-limits"});
  EXPECT_EQ(standings(tokens), live);
}

// The week board and the week history count the same days: the last seven UTC days, today
// among them. Players without a counted match are on neither board.
TEST_P(Rating, TheWeekIsTheLastSevenDaysOnTheBoardAndInTheHistory) {
  start_server({"--rate-unverified"});
  claim("Idle");
  const std::string token = claim("Weekly");
  clock_->set(std::floor(clock_->now() / kDay) * kDay + 5);  // just after a midnight
  ASSERT_EQ(report(token, match_body("1", "1", "win")).status, 200);
  EXPECT_EQ(board("all").json->value("players").toArray().size(), 1);
  for (int day = 0; day < 9; ++day) {
    for (const double at : {0.0, kDay - 10}) {
      clock_->set(std::floor(clock_->now() / kDay) * kDay + 5 + at);
      const bool in_week = day < 7;
      const QJsonArray week = board("week").json->value("players").toArray();
      const QJsonArray mine = history(token, "week").json->value("matches").toArray();
      EXPECT_EQ(week.size(), in_week ? 1 : 0) << day << " " << at;
      EXPECT_EQ(mine.size(), in_week ? 1 : 0) << day << " " << at;
    }
    clock_->advance(kDay);
  }
}

// A database as the build before this left it: reports counted by the old rule, forgeries,
// copies of one's own proof and practice among them. The upgrade counts it again, and every
// board and every history then equals those of a fresh portal that got the same reports at the
// same moments.
TEST_P(Rating, TheUpgradeCountsAnOldDatabaseAsAFreshPortalWould) {
  start_server({"--no-limits"});  // the fresh portal
  std::string old_url;
  if (GetParam() == Backend::sqlite) {
    old_url = "sqlite:" + (dir_ / "old.db").string();
  } else {
    std::string why;
    old_url = PgCluster::get(why)->new_database_url();
  }
  struct Sent {
    int player;
    QJsonObject body;
    bool verified;
    double at;
  };
  const char* const names[] = {"Asya", "Boris", "Vera", "Idle"};
  const PlayedReport win_a = first_played(1100, true);
  const PlayedReport win_b = first_played(win_a.seed + 1, true);
  const PlayedReport loss_c = first_played(win_b.seed + 1, false);
  const PlayedReport win_m = first_played(loss_c.seed + 1, true, "medium");
  const QJsonObject junk = junk_win();
  QJsonObject beyond = loss_c.body;
  beyond["result"] = "win";
  beyond["match_id"] = QString::number(loss_c.seed) + "-2001-5";
  const QJsonObject easy_loss = surrendered(small_map(win_m.seed, "easy")).body;
  const double start = clock_->now();
  std::vector<Sent> sent = {
      {0, win_a.body, true, 0},
      {0, surrendered(small_map(40, "hard")).body, true, 0.3},
      {0, junk, false, 0.6},
      {0, with_ms(win_a.body, 70), true, 1.2},  // its own proof again
      {1, match_body("b1", "21", "win", "hard", "L"), false, 1.5},
      {1, match_body("b2", "22", "win", "hard", "XL"), false, 2.1},
      {1, beyond, false, 2.4},
      {1, win_b.body, true, 3.0},
      {1, surrendered(win_b.setup).body, true, 3.3},  // a loss on the same map: practice
      {2, easy_loss, true, 4.0},
      {2, win_m.body, true, 4.5},  // a win at another level of the same map: practice now
      {2, loss_c.body, true, 6.5},
      {2, match_body("v1", "31", "loss", "easy", "M"), false, 8.0},
  };
  for (Sent& s : sent) s.at = start + s.at * kDay;

  // The old portal's tables and rows, as the old rule counted them.
  std::vector<std::string> tokens;
  {
    DatabaseAccess db(old_url);
    ASSERT_TRUE(db.make_layout(4));
    for (int p = 0; p < 4; ++p) {
      tokens.push_back(portal::new_token());
      ASSERT_TRUE(db.run(
          "INSERT INTO players (id, name, name_key, token_hash, rating, deviation,"
          " volatility, created_at) VALUES (" +
          std::to_string(p + 1) + ", '" + names[p] + "', '" +
          portal::name_keys(QString(names[p])).front().toStdString() + "', '" +
          portal::token_hash(tokens.back()).toStdString() + "', 1000, 350, 0.06, 1800000000)"));
    }
    std::map<int, portal::Standing> standing;
    std::map<int, std::vector<std::string>> maps;
    int serial = 0;
    for (const Sent& s : sent) {
      portal::Standing& now =
          standing.try_emplace(s.player, portal::Standing{1000, 350, 0.06}).first->second;
      const QString level = s.body["level"].toString();
      const bool win = s.body["result"].toString() == "win";
      const std::string map = s.body["seed"].toString().toStdString() + " " +
                              s.body["size"].toString().toStdString() + " " + level.toStdString();
      std::vector<std::string>& seen = maps[s.player];
      const bool rated = std::find(seen.begin(), seen.end(), map) == seen.end();
      seen.push_back(map);
      const portal::Standing before = now;
      if (rated) now = portal::rate_against_computer(before, "2.2", level, win);
      const std::string count = std::string(win ? "wins_" : "losses_") + level.toStdString();
      const std::string verified_win =
          win && s.verified ? "verified_wins_" + level.toStdString() : "";
      ASSERT_TRUE(db.run(
          "INSERT INTO matches (player_id, match_id, fingerprint, result, level, size, seed,"
          " version, client, rated, rating_before, rating_after, played_at, verified) VALUES (" +
          std::to_string(s.player + 1) + ", '" + s.body["match_id"].toString().toStdString() +
          "', 'old" + std::to_string(++serial) + "', '" + (win ? "win" : "loss") + "', '" +
          level.toStdString() + "', '" + s.body["size"].toString().toStdString() + "', " +
          s.body["seed"].toString().toStdString() + ", '2.2', 'desktop', " + (rated ? "1" : "0") +
          ", " + std::to_string(std::lround(before.rating)) + ", " +
          std::to_string(std::lround(now.rating)) + ", " +
          std::to_string(static_cast<long long>(std::floor(s.at))) + ", " +
          (s.verified ? "1" : "0") + ")"));
      // The old rule added to the counts whether the report was rated or not.
      const std::string adds =
          count + " = " + count + " + 1" +
          (verified_win.empty() ? "" : ", " + verified_win + " = " + verified_win + " + 1");
      ASSERT_TRUE(db.run("UPDATE players SET rating = " + std::to_string(now.rating) +
                         ", deviation = " + std::to_string(now.deviation) +
                         ", volatility = " + std::to_string(now.volatility) + ", " + adds +
                         " WHERE id = " + std::to_string(s.player + 1)));
      const std::string day = std::to_string(static_cast<long long>(std::floor(s.at / kDay)));
      db.run("INSERT INTO player_days (player_id, day) VALUES (" + std::to_string(s.player + 1) +
             ", " + day + ") ON CONFLICT (player_id, day) DO NOTHING");
      ASSERT_TRUE(db.run("UPDATE player_days SET " + adds + " WHERE player_id = " +
                         std::to_string(s.player + 1) + " AND day = " + day));
    }
    EXPECT_GT(db.number("SELECT COUNT(*) FROM players WHERE wins_hard > 0"), 0);
  }

  // The fresh portal gets the same reports at the same moments.
  std::vector<std::string> fresh_tokens;
  for (const char* name : names) fresh_tokens.push_back(claim(name));
  for (const Sent& s : sent) {
    clock_->set(s.at);
    const Reply r = report(fresh_tokens[static_cast<size_t>(s.player)], s.body);
    ASSERT_EQ(r.status, 200) << r.body;
  }
  clock_->set(sent.back().at + 60);

  // What each portal shows: the boards whole; each history whole but for the reason, which
  // tells a copy from practice only where the proofs were kept, and the replay ids, which only
  // the matches stored with their proofs have (and each of its own).
  const auto shown = [&](GameClient& on, const std::vector<std::string>& keys) {
    std::string out;
    for (const char* period : {"all", "week"}) {
      out += on.get(std::string("/api/leaderboard?period=") + period).body + "\n";
    }
    for (const std::string& key : keys) {
      for (const char* query : {"?period=all", "?period=all&all=1", "?period=week&all=1"}) {
        QJsonArray matches =
            on.get(std::string("/api/history") + query, key).json->value("matches").toArray();
        for (qsizetype i = 0; i < matches.size(); ++i) {
          QJsonObject m = matches[i].toObject();
          m.remove("reason");
          m.remove("replay_id");
          matches[i] = m;
        }
        out += QJsonDocument(matches).toJson(QJsonDocument::Compact).toStdString() + "\n";
      }
    }
    return out;
  };
  const std::string fresh = shown(client(), fresh_tokens);

  PortalProcess upgraded;
  ASSERT_TRUE(upgraded.start({"--listen", "127.0.0.1:0", "--database", old_url, "--clock-file",
                              clock_->file().string(), "--no-limits"},
                             (dir_ / "upgraded.log").string()))
      << upgraded.errors();
  GameClient old_client(upgraded.port());
  EXPECT_EQ(shown(old_client, tokens), fresh);
  const QJsonArray asya =
      old_client.get("/api/history?period=all&all=1", tokens[0]).json->value("matches").toArray();
  ASSERT_EQ(asya.size(), 4);
  EXPECT_EQ(asya[2].toObject().value("reason").toString(), "unverified");
  EXPECT_EQ(asya[3].toObject().value("reason").toString(), "practice");
  for (const std::string& key : {std::string("old_db"), std::string("fresh_db")}) {
    DatabaseAccess db(key == "old_db" ? old_url : database_);
    EXPECT_EQ(db.number("SELECT MAX(version) FROM schema_version"),
              portal::latest_schema_version());
  }
  {
    DatabaseAccess old_db(old_url);
    DatabaseAccess fresh_db(database_);
    for (const char* sql :
         {"SELECT COUNT(*) FROM player_days", "SELECT SUM(rated_matches) FROM players",
          "SELECT SUM(wins_hard + losses_hard + verified_wins_hard) FROM player_days",
          "SELECT SUM(wins_easy + losses_easy + verified_wins_easy) FROM player_days",
          "SELECT SUM(wins_medium + losses_medium + verified_wins_medium) FROM player_days",
          "SELECT COUNT(*) FROM matches WHERE rated = 1"}) {
      EXPECT_EQ(old_db.number(sql), fresh_db.number(sql)) << sql;
    }
  }
  EXPECT_EQ(upgraded.stop(SIGTERM), 0);
}

// The policy's switch from the environment as from the command line.
TEST(RatingOptions, TheEnvironmentSwitchesToEveryReport) {
  const auto dir = make_temp_dir("tarvel-portal-policy");
  const std::vector<std::string> args{"--listen", "127.0.0.1:0", "--database",
                                      "sqlite:" + (dir / "env.db").string()};
  setenv("TARVEL_PORTAL_RATE_UNVERIFIED", "1", 1);
  PortalProcess server;
  const bool started = server.start(args);
  unsetenv("TARVEL_PORTAL_RATE_UNVERIFIED");
  ASSERT_TRUE(started) << server.errors();
  GameClient client(server.port());
  const Reply claimed = client.post_json(
      "/api/players", QJsonObject{{"name", "Env"}, {"client", "desktop"}, {"version", "2.2"}});
  ASSERT_EQ(claimed.status, 201);
  const Reply r = client.post_json("/api/matches", match_body("e1", "4"),
                                   claimed.json->value("token").toString().toStdString());
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_TRUE(r.json->value("rated").toBool());
  EXPECT_EQ(server.stop(SIGTERM), 0);
  std::string output;
  std::vector<std::string> wrong = args;
  wrong.push_back("--rate-unverified=maybe");
  EXPECT_EQ(PortalProcess::run_to_exit(wrong, output), 2) << output;
  EXPECT_NE(output.find("--rate-unverified"), std::string::npos) << output;
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Backends, Rating, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         backend_name);

}  // namespace
}  // namespace portal_test
