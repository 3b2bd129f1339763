// The four endpoints as the game uses them, on each storage backend.
#include <signal.h>

#include <QJsonArray>
#include <cmath>
#include <thread>
#include <utility>

#include "database_access.h"
#include "played_reports.h"
#include "portal_fixture.h"
#include "schema.h"
#include "service.h"

namespace portal_test {
namespace {

QJsonObject claim_body(const std::string& name) {
  return QJsonObject{
      {"name", QString::fromStdString(name)}, {"client", "desktop"}, {"version", "2.2"}};
}

class Api : public PortalTest {};

TEST_P(Api, ClaimGivesNameTokenAndStartingRating) {
  const Reply reply = client().post_json("/api/players", claim_body("Лена"));
  ASSERT_EQ(reply.status, 201);
  ASSERT_TRUE(reply.json);
  EXPECT_EQ(reply.json->value("name").toString(), QString::fromUtf8("Лена"));
  EXPECT_EQ(reply.json->value("rating").toInt(-1), 1000);
  EXPECT_TRUE(reply.json->value("rating").isDouble());
  const QString token = reply.json->value("token").toString();
  EXPECT_EQ(token.size(), 43);
  EXPECT_EQ(reply.header("Cache-Control"), "no-store");
  // Two claims never share a token.
  EXPECT_NE(claim("Лена2"), token.toStdString());
}

TEST_P(Api, NamesAreUniqueRegardlessOfCaseAndLookAlikes) {
  claim("Chris");
  claim("Ivan");
  claim("Bob0");
  struct Case {
    const char* name;
    int status;
    const char* error;  // the reply's own words, where they matter
  };
  const Case cases[] = {
      {"chris", 409, "Это имя занято"},
      {"CHRIS", 409, "Это имя занято"},
      {"Сhris", 409, "Это имя занято"},  // Cyrillic С
      {"ivan", 409, "Это имя занято"},
      {"IVAN", 409, "Это имя занято"},
      {"lvan", 409, "Это имя занято"},  // a small L for the capital I
      {"BobO", 409, "Это имя занято"},  // a capital O for the zero
      {"bobo", 409, "Это имя занято"},
      {"admin", 409, "Это имя зарезервировано"},
      {"Tarve1", 409, "Это имя зарезервировано"},
      {"Tarvel", 409, "Это имя зарезервировано"},
      {"Тарвель", 409, "Это имя зарезервировано"},
      {"x", 400, nullptr},
      {"1abc", 400, nullptr},
      {"ab cd", 400, nullptr},
      {"adm1n", 201, nullptr},  // no lookalike of admin by ICU's table
      {"Chris2", 201, nullptr},
  };
  for (const Case& c : cases) {
    clock_->advance(601);  // stay inside the allowance of name claims per address
    const Reply reply = client().post_json("/api/players", claim_body(c.name));
    EXPECT_EQ(reply.status, c.status) << c.name;
    ASSERT_TRUE(reply.json) << c.name;
    if (c.status != 201) {
      EXPECT_FALSE(reply.json->value("error").toString().isEmpty()) << c.name;
    }
    if (c.error) {
      EXPECT_EQ(reply.json->value("error").toString(), QString::fromUtf8(c.error)) << c.name;
    }
  }
}

// Names stored before lookalikes were told apart by ICU may be lookalikes of each other: the
// upgrade keeps both players and their tokens, and neither name can be claimed again.
TEST_P(Api, StoredLookalikesKeepWorkingAfterTheUpgrade) {
  const std::string tokens[] = {portal::new_token(), portal::new_token()};
  server_.stop(SIGTERM);
  {
    DatabaseAccess db(database_);
    ASSERT_TRUE(db.is_open());
    // As a build before the keys of names left it: that step and every later one undone.
    for (const char* undo :
         {"DROP INDEX matches_replay", "ALTER TABLE matches DROP COLUMN replay_id",
          "ALTER TABLE matches DROP COLUMN replay_hidden", "DROP TABLE name_keys",
          "DROP TABLE admin_audit", "ALTER TABLE matches DROP COLUMN voided",
          "ALTER TABLE players DROP COLUMN scoring", "DROP TABLE daily_attempts",
          "DROP TABLE daily_secret", "DELETE FROM schema_version WHERE version >= 6"}) {
      ASSERT_TRUE(db.run(undo));
    }
    const std::pair<const char*, const char*> stored[] = {{"Ivan", "ivan"}, {"lvan", "lvan"}};
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(db.run(std::string("INSERT INTO players (name, name_key, token_hash, rating,"
                                     " deviation, volatility, created_at) VALUES ('") +
                         stored[i].first + "', '" + stored[i].second + "', '" +
                         portal::token_hash(tokens[i]).toStdString() +
                         "', 1000, 350, 0.06, 1800000000)"));
    }
  }
  start_server();
  for (int i = 0; i < 2; ++i) {
    const Reply played = report(tokens[i], match_body("old-" + std::to_string(i), "5"));
    EXPECT_EQ(played.status, 200) << i << ": " << played.body;
    const Reply mine = history(tokens[i]);
    ASSERT_TRUE(mine.json) << mine.body;
    EXPECT_EQ(mine.json->value("name").toString(), i == 0 ? "Ivan" : "lvan");
  }
  for (const char* name : {"IVAN", "lvan", "Ivan"}) {
    clock_->advance(601);
    EXPECT_EQ(client().post_json("/api/players", claim_body(name)).status, 409) << name;
  }
  clock_->advance(601);
  EXPECT_EQ(client().post_json("/api/players", claim_body("Ivanna")).status, 201);
}

TEST_P(Api, ReportRatesAndRetryIsIdempotent) {
  const std::string token = claim("Rita");
  const QJsonObject won = first_played(777, true).body;
  const Reply first = report(token, won);
  ASSERT_EQ(first.status, 200) << first.body;
  ASSERT_TRUE(first.json);
  EXPECT_EQ(first.json->value("rating_before").toInt(), 1000);
  const int after = first.json->value("rating").toInt();
  EXPECT_GT(after, 1000);
  EXPECT_EQ(QString::number(first.json->value("rating").toDouble()), QString::number(after));
  EXPECT_TRUE(first.json->value("rated").toBool());

  const Reply retry = report(token, won);
  EXPECT_EQ(retry.status, 200);
  EXPECT_EQ(retry.body, first.body);

  QJsonObject lost = won;
  lost.remove("proof");
  lost["result"] = "loss";
  const Reply conflict = report(token, lost);
  EXPECT_EQ(conflict.status, 409);
  ASSERT_TRUE(conflict.json);
  EXPECT_FALSE(conflict.json->value("error").toString().isEmpty());

  // Stored once: the history holds one match and the board one win.
  const Reply mine = history(token);
  ASSERT_TRUE(mine.json);
  EXPECT_EQ(mine.json->value("matches").toArray().size(), 1);
  EXPECT_EQ(board().json->value("players").toArray()[0].toObject().value("rating").toInt(), after);

  // Another player may use the same match id.
  const std::string other = claim("Rita2");
  EXPECT_EQ(report(other, match_body(won["match_id"].toString().toStdString(), "777")).status, 200);
}

// A report that does not verify is stored and answered as usual, and moves nothing.
TEST_P(Api, AnUnverifiedReportIsStoredAndCountsNowhere) {
  const std::string token = claim("Plain");
  const Reply r = report(token, match_body("5-3-100", "5"));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json->value("rating_before").toInt(), 1000);
  EXPECT_EQ(r.json->value("rating").toInt(), 1000);
  EXPECT_FALSE(r.json->value("rated").toBool(true));
  EXPECT_EQ(r.json->value("reason").toString(), "unverified");
  EXPECT_EQ(history(token).json->value("matches").toArray().size(), 0);
  EXPECT_EQ(
      client().get("/api/history?period=all&all=1", token).json->value("matches").toArray().size(),
      1);
  EXPECT_EQ(board().json->value("players").toArray().size(), 0);
}

// A map is its seed and size (and, in a proof, its colours and symmetry): another level on it
// is practice too.
TEST_P(Api, OnlyTheFirstReportOfAMapIsRated) {
  start_server({"--rate-unverified"});
  const std::string token = claim("Mapper");
  const Reply first = report(token, match_body("a", "42", "win", "medium", "L"));
  ASSERT_EQ(first.status, 200);
  const int rating = first.json->value("rating").toInt();
  struct Case {
    const char* id;
    const char* seed;
    const char* level;
    const char* size;
    bool rated;
  };
  const Case cases[] = {
      {"b", "42", "medium", "L", false},   // the same map again
      {"c", "042", "medium", "L", false},  // the same seed written with a zero in front
      {"d", "42", "hard", "L", false},     // another level on the same map
      {"e", "42", "hard", "XL", true},     // another size is another map
      {"f", "43", "hard", "XL", true},
  };
  int current = rating;
  for (const Case& c : cases) {
    const Reply r = report(token, match_body(c.id, c.seed, "win", c.level, c.size));
    ASSERT_EQ(r.status, 200) << c.id << r.body;
    EXPECT_EQ(r.json->value("rating_before").toInt(), current) << c.id;
    EXPECT_EQ(r.json->value("rated").toBool(), c.rated) << c.id;
    if (c.rated) {
      EXPECT_GT(r.json->value("rating").toInt(), current) << c.id;
    } else {
      EXPECT_EQ(r.json->value("rating").toInt(), current) << c.id;
      EXPECT_EQ(r.json->value("reason").toString(), "practice") << c.id;
    }
    current = r.json->value("rating").toInt();
  }
  // Replays are stored all the same, and listed when asked for.
  EXPECT_EQ(history(token).json->value("matches").toArray().size(), 3);
  const QJsonArray matches =
      client().get("/api/history?period=all&all=1", token).json->value("matches").toArray();
  ASSERT_EQ(matches.size(), 6);
  EXPECT_FALSE(matches[1].toObject().value("rated").toBool());
  EXPECT_EQ(matches[1].toObject().value("reason").toString(), "practice");
  EXPECT_TRUE(matches[4].toObject().value("rated").toBool());
  EXPECT_FALSE(matches[4].toObject().contains("reason"));
}

TEST_P(Api, LeaderboardOrdersByRatingWithPerLevelCounts) {
  start_server({"--rate-unverified"});
  const std::string strong = claim("Strong");
  const std::string weak = claim("Weak");
  claim("Idle");
  ASSERT_EQ(report(strong, match_body("1", "1", "win", "hard")).status, 200);
  ASSERT_EQ(report(strong, match_body("2", "2", "loss", "easy")).status, 200);
  ASSERT_EQ(report(strong, match_body("3", "3", "win", "medium")).status, 200);
  ASSERT_EQ(report(weak, match_body("1", "1", "loss", "medium")).status, 200);

  const Reply all = board("all");
  ASSERT_EQ(all.status, 200);
  // One who never played is not listed.
  const QJsonArray players = all.json->value("players").toArray();
  ASSERT_EQ(players.size(), 2);
  const QJsonObject top = players[0].toObject();
  EXPECT_EQ(top.value("name").toString(), "Strong");
  EXPECT_EQ(players[1].toObject().value("name").toString(), "Weak");
  const std::pair<const char*, int> counts[] = {{"wins_easy", 0},   {"losses_easy", 1},
                                                {"wins_medium", 1}, {"losses_medium", 0},
                                                {"wins_hard", 1},   {"losses_hard", 0}};
  for (const auto& [key, value] : counts) {
    EXPECT_TRUE(top.value(key).isDouble()) << key;
    EXPECT_EQ(top.value(key).toInt(-1), value) << key;
  }
  EXPECT_TRUE(top.value("rating").isDouble());
}

// The week board counts whole UTC days: the last seven, today among them. A match counts until the
// seventh midnight after the day it was played, on the board and in the history alike.
TEST_P(Api, WeekCountsTheLastSevenDaysAndListsOnlyThosePlayers) {
  constexpr double kDay = 86400;
  start_server({"--rate-unverified"});
  const std::string old_timer = claim("OldTimer");
  const std::string recent = claim("Recent");
  ASSERT_EQ(report(old_timer, match_body("1", "1", "win")).status, 200);
  // To the last second of the sixth day after the first report's.
  clock_->advance(kDay - std::fmod(clock_->now(), kDay) + 6 * kDay - 1);
  ASSERT_EQ(report(recent, match_body("1", "1", "loss")).status, 200);
  ASSERT_EQ(report(old_timer, match_body("2", "2", "loss", "hard")).status, 200);

  QJsonArray week = board("week").json->value("players").toArray();
  ASSERT_EQ(week.size(), 2);
  EXPECT_EQ(week[0].toObject().value("wins_easy").toInt(), 1);
  EXPECT_EQ(week[0].toObject().value("losses_hard").toInt(), 1);
  EXPECT_EQ(history(old_timer, "week").json->value("matches").toArray().size(), 2);

  clock_->advance(1);  // midnight: the first report's day has left the week
  week = board("week").json->value("players").toArray();
  ASSERT_EQ(week.size(), 2);
  const QJsonObject first = week[0].toObject();
  EXPECT_EQ(first.value("name").toString(), "OldTimer");
  EXPECT_EQ(first.value("wins_easy").toInt(), 0);
  EXPECT_EQ(first.value("losses_hard").toInt(), 1);
  EXPECT_EQ(history(old_timer, "week").json->value("matches").toArray().size(), 1);
  EXPECT_EQ(history(old_timer, "all").json->value("matches").toArray().size(), 2);
  EXPECT_EQ(board("all").json->value("players").toArray()[0].toObject().value("wins_easy").toInt(),
            1);

  clock_->advance(7 * kDay);
  EXPECT_EQ(board("week").json->value("players").toArray().size(), 0);
  EXPECT_EQ(history(old_timer, "week").json->value("matches").toArray().size(), 0);
  EXPECT_EQ(board("all").json->value("players").toArray().size(), 2);
}

// The boards keep their counts beside the matches rather than reading every match; after reports
// spread over ten days, with retries, conflicts and repeated maps among them, each count equals a
// count of the stored matches themselves, for the week's days and for all time.
TEST_P(Api, BoardCountsAgreeWithTheStoredMatches) {
  constexpr double kDay = 86400;
  start_server({"--no-limits", "--rate-unverified"});
  const char* const names[] = {"Anna", "Boris", "Vera"};
  std::vector<std::string> tokens;
  for (const char* name : names) tokens.push_back(claim(name));
  const char* const levels[] = {"easy", "medium", "hard"};
  int serial = 0;
  for (int day = 0; day < 10; ++day) {
    for (int i = 0; i < 9; ++i) {
      ++serial;
      const size_t who = static_cast<size_t>((day + i) % 3);
      const QJsonObject body =
          match_body("d" + std::to_string(serial), std::to_string(serial % 60),
                     (serial * 7) % 3 ? "win" : "loss", levels[(serial / 2) % 3]);
      ASSERT_EQ(report(tokens[who], body).status, 200);
      if (i == 4) {
        EXPECT_EQ(report(tokens[who], body).status, 200);  // a retry counts once
        QJsonObject changed = body;
        changed["result"] = body.value("result").toString() == "win" ? "loss" : "win";
        EXPECT_EQ(report(tokens[who], changed).status, 409);
      }
      clock_->advance(kDay / 10);
    }
    clock_->advance(kDay / 10);
  }
  const auto today = static_cast<long long>(std::floor(clock_->now() / kDay));
  DatabaseAccess db(database_);
  ASSERT_TRUE(db.is_open());
  for (const char* period : {"all", "week"}) {
    const long long since = period == std::string("week") ? (today - 6) * 86400 : 0;
    const QJsonArray players = board(period).json->value("players").toArray();
    ASSERT_EQ(players.size(), 3) << period;
    for (const QJsonValue& value : players) {
      const QJsonObject row = value.toObject();
      for (const char* level : levels) {
        for (const char* result : {"win", "loss"}) {
          const std::string key =
              std::string(result == std::string("win") ? "wins_" : "losses_") + level;
          const long long stored = db.number(
              "SELECT COUNT(*) FROM matches m JOIN players p ON p.id = m.player_id WHERE p.name = "
              "'" +
              row.value("name").toString().toStdString() + "' AND m.level = '" + level +
              "' AND m.result = '" + result +
              "' AND m.rated = 1 AND m.played_at >= " + std::to_string(since));
          EXPECT_EQ(row.value(QString::fromStdString(key)).toInt(), stored)
              << period << " " << row.value("name").toString().toStdString() << " " << key;
        }
      }
    }
  }
}

TEST_P(Api, HistoryIsTheTokensOwnOldestFirst) {
  start_server({"--rate-unverified"});
  const std::string token = claim("Hist");
  const std::string other = claim("Other");
  ASSERT_EQ(report(token, match_body("1", "1", "win")).status, 200);
  clock_->advance(5);
  ASSERT_EQ(report(token, match_body("2", "2", "loss")).status, 200);
  clock_->advance(5);
  ASSERT_EQ(report(other, match_body("1", "1", "win")).status, 200);

  const Reply mine = history(token, "all");
  ASSERT_EQ(mine.status, 200);
  EXPECT_EQ(mine.json->value("name").toString(), "Hist");
  const QJsonArray matches = mine.json->value("matches").toArray();
  ASSERT_EQ(matches.size(), 2);
  EXPECT_EQ(matches[0].toObject().value("result").toString(), "win");
  EXPECT_EQ(matches[1].toObject().value("result").toString(), "loss");

  // Without a token, or with one that names nobody: an empty list and an empty name.
  for (const std::string& anonymous : {std::string(), std::string(43, 'A'), std::string("junk")}) {
    const Reply none = history(anonymous, "week");
    ASSERT_EQ(none.status, 200) << anonymous;
    EXPECT_EQ(none.json->value("name").toString(), "");
    EXPECT_TRUE(none.json->value("matches").isArray());
    EXPECT_EQ(none.json->value("matches").toArray().size(), 0);
  }
}

TEST_P(Api, ReportNeedsAKnownBearerToken) {
  const std::string token = claim("Owner");
  const std::string headers[] = {"",
                                 "Bearer",
                                 "Bearer ",
                                 "Basic " + token,
                                 "bearer " + token,
                                 "Bearer " + std::string(43, 'A'),
                                 "Bearer " + token + "x",
                                 "Bearer " + token.substr(1)};
  for (const std::string& header : headers) {
    httplib::Client raw("127.0.0.1", server_.port());
    httplib::Headers h;
    if (!header.empty()) h.emplace("Authorization", header);
    const auto res = raw.Post("/api/matches", h, R"({"result":"win"})", "application/json");
    ASSERT_TRUE(res) << header;
    EXPECT_EQ(res->status, 401) << header;
    EXPECT_NE(res->body.find("\"error\""), std::string::npos);
  }
  EXPECT_EQ(report(token, match_body("ok")).status, 200);
}

TEST_P(Api, ReportsAreThrottledPerToken) {
  const std::string token = claim("Fast");
  const std::string other = claim("Calm");
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(report(token, match_body("m" + std::to_string(i), std::to_string(i))).status, 200)
        << i;
  }
  const Reply over = report(token, match_body("m10", "10"));
  EXPECT_EQ(over.status, 429);
  EXPECT_FALSE(over.json->value("error").toString().isEmpty());
  // A retry of a stored report is still answered, and other tokens are not affected.
  EXPECT_EQ(report(token, match_body("m3", "3")).status, 200);
  EXPECT_EQ(report(other, match_body("m0", "0")).status, 200);
  // One more a second.
  clock_->advance(1);
  EXPECT_EQ(report(token, match_body("m10", "10")).status, 200);
  EXPECT_EQ(report(token, match_body("m11", "11")).status, 429);
}

TEST_P(Api, DailyAllowanceOfReports) {
  const std::string token = claim("Daily");
  int accepted = 0;
  int status = 200;
  for (int i = 0; i < 400 && status == 200; ++i) {
    clock_->advance(1);
    status = report(token, match_body("d" + std::to_string(i), std::to_string(i))).status;
    if (status == 200) ++accepted;
  }
  EXPECT_EQ(status, 429);
  EXPECT_EQ(accepted, 300);
  clock_->advance(24 * 3600);
  EXPECT_EQ(report(token, match_body("tomorrow", "9999")).status, 200);
}

TEST_P(Api, NameClaimsAreThrottledPerAddress) {
  for (int i = 0; i < 10; ++i) {
    // Refused claims count too: guessing names is what the limit is for.
    const std::string name = i % 2 ? "Player" + std::to_string(i) : "x";
    const int status = client().post_json("/api/players", claim_body(name)).status;
    EXPECT_EQ(status, i % 2 ? 201 : 400) << i;
  }
  const Reply over = client().post_json("/api/players", claim_body("Late"));
  EXPECT_EQ(over.status, 429);
  EXPECT_FALSE(over.json->value("error").toString().isEmpty());
  clock_->advance(601);
  EXPECT_EQ(client().post_json("/api/players", claim_body("Late")).status, 201);
}

// Behind a proxy every claim comes from the proxy's address; with --trust-proxy the address the
// proxy appended counts, and without it the header is ignored, so it cannot be forged.
TEST_P(Api, ClaimAllowanceFollowsForwardedForOnlyWhenTrusted) {
  auto claim_from = [&](const std::string& forwarded, const std::string& name) {
    httplib::Client raw("127.0.0.1", server_.port());
    const std::string body = R"({"name":")" + name + R"(","client":"desktop","version":"2.2"})";
    const auto res =
        raw.Post("/api/players", {{"X-Forwarded-For", forwarded}}, body, "application/json");
    return res ? res->status : 0;
  };
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(claim_from("10.0.0." + std::to_string(i), "Spoof" + std::to_string(i)), 201);
  }
  EXPECT_EQ(claim_from("10.0.0.99", "Spoof99"), 429);

  server_.stop(SIGTERM);
  start_server({"--trust-proxy"});
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(
        claim_from("6.6.6." + std::to_string(i) + ", 203.0.113.7", "Proxied" + std::to_string(i)),
        201);
  }
  EXPECT_EQ(claim_from("6.6.6.6, 203.0.113.7", "Proxied10"), 429);
  EXPECT_EQ(claim_from("203.0.113.8", "Proxied11"), 201);

  // A client's own Forwarded header counts for nothing, whoever the proxy is.
  auto claim_with = [&](const httplib::Headers& headers, const std::string& name) {
    httplib::Client raw("127.0.0.1", server_.port());
    const std::string body = R"({"name":")" + name + R"(","client":"desktop","version":"2.2"})";
    const auto res = raw.Post("/api/players", headers, body, "application/json");
    return res ? res->status : 0;
  };
  clock_->advance(601);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(claim_with({{"Forwarded", "for=198.51.100." + std::to_string(i)},
                          {"X-Forwarded-For", "203.0.113.9"}},
                         "Styled" + std::to_string(i)),
              201);
  }
  EXPECT_EQ(claim_with({{"Forwarded", "for=198.51.100.77"}, {"X-Forwarded-For", "203.0.113.9"}},
                       "Styled10"),
            429);

  // Listed proxies only: the connection from loopback is no proxy now, so what it forwards is
  // ignored and its claims count against its own address.
  server_.stop(SIGTERM);
  start_server({"--trust-proxy=10.0.0.0/8,192.0.2.1"});
  clock_->advance(601);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(claim_from("203.0.114." + std::to_string(i), "Listed" + std::to_string(i)), 201);
  }
  EXPECT_EQ(claim_from("203.0.114.99", "Listed10"), 429);
}

TEST_P(Api, PeriodMustBeListed) {
  const std::string token = claim("Periodic");
  for (const std::string query : {"", "?period=", "?period=month", "?period=WEEK",
                                  "?period=all%27%20OR%201=1", "?periode=all"}) {
    for (const std::string path : {"/api/leaderboard", "/api/history"}) {
      const Reply reply = client().get(path + query, token);
      EXPECT_EQ(reply.status, 400) << path << query;
      ASSERT_TRUE(reply.json) << path << query;
      EXPECT_FALSE(reply.json->value("error").toString().isEmpty());
    }
  }
}

// Reports of several players at once, each sent twice in parallel: every player's history is one
// unbroken chain of ratings, and each twin pair got one reply and left one match.
TEST_P(Api, ConcurrentReportsKeepEveryChainWhole) {
  start_server({"--rate-unverified"});
  constexpr int kPlayers = 4;
  constexpr int kReports = 5;  // twice each: inside the burst allowance
  std::vector<std::string> tokens;
  for (int p = 0; p < kPlayers; ++p) tokens.push_back(claim("Racer" + std::to_string(p)));
  std::vector<std::string> replies(kPlayers * kReports * 2);
  std::vector<std::thread> senders;
  for (int t = 0; t < kPlayers * 2; ++t) {
    senders.emplace_back([&, t] {
      GameClient sender(server_.port());
      const int p = t / 2;
      for (int i = 0; i < kReports; ++i) {
        const Reply r = sender.post_json(
            "/api/matches", match_body("r" + std::to_string(i), std::to_string(100 + i)),
            tokens[static_cast<size_t>(p)]);
        replies[static_cast<size_t>((p * kReports + i) * 2 + t % 2)] =
            std::to_string(r.status) + " " + r.body;
      }
    });
  }
  for (auto& sender : senders) sender.join();
  for (size_t i = 0; i < replies.size(); i += 2) {
    EXPECT_EQ(replies[i].substr(0, 4), "200 ") << replies[i];
    EXPECT_EQ(replies[i], replies[i + 1]);
  }
  for (const std::string& token : tokens) {
    const QJsonArray matches = history(token).json->value("matches").toArray();
    ASSERT_EQ(matches.size(), kReports);
    int rating = 1000;
    for (const QJsonValue& match : matches) {
      EXPECT_EQ(match.toObject().value("rating_before").toInt(), rating);
      rating = match.toObject().value("rating").toInt();
    }
  }
}

TEST_P(Api, DataSurvivesARestart) {
  const std::string token = claim("Durable");
  const Reply first = report(token, match_body("keep", "5"));
  ASSERT_EQ(first.status, 200);
  ASSERT_EQ(server_.stop(SIGTERM), 0);
  start_server();
  EXPECT_EQ(report(token, match_body("keep", "5")).body, first.body);
  EXPECT_EQ(history(token).json->value("name").toString(), "Durable");
}

INSTANTIATE_TEST_SUITE_P(Backends, Api, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         backend_name);

}  // namespace
}  // namespace portal_test
