// What the people who run the portal watch: health, readiness, the metrics a Prometheus
// scrapes, and the access log.
#include <sys/wait.h>

#include <QJsonObject>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "database_access.h"
#include "played_report.h"
#include "portal_fixture.h"

namespace portal_test {
namespace {

namespace fs = std::filesystem;

class Operations : public PortalTest {};

// Readiness follows the database: gone (the SQLite file moved away; the PostgreSQL database
// taking no new connections), and back. Health stays 200 throughout.
TEST_P(Operations, ReadinessFollowsTheDatabaseAndHealthDoesNot) {
  EXPECT_EQ(client().get("/healthz").status, 200);
  const Reply ready = client().get("/readyz");
  EXPECT_EQ(ready.status, 200) << ready.body;

  const fs::path file = dir_ / "portal.db";
  const fs::path aside = dir_ / "aside.db";
  std::unique_ptr<DatabaseAccess> admin;
  std::string name;
  if (GetParam() == Backend::sqlite) {
    fs::rename(file, aside);
  } else {
    // From the cluster's own database: a database cannot shut itself.
    const auto slash = database_.rfind('/');
    name = database_.substr(slash + 1);
    admin = std::make_unique<DatabaseAccess>(database_.substr(0, slash + 1) + "postgres");
    ASSERT_TRUE(admin->run("ALTER DATABASE " + name + " ALLOW_CONNECTIONS false"));
  }
  const Reply gone = client().get("/readyz");
  EXPECT_EQ(gone.status, 503);
  EXPECT_NE(gone.body.find("not ready: database unreachable"), std::string::npos) << gone.body;
  EXPECT_EQ(client().get("/healthz").status, 200);

  if (GetParam() == Backend::sqlite) {
    fs::rename(aside, file);
  } else {
    ASSERT_TRUE(admin->run("ALTER DATABASE " + name + " ALLOW_CONNECTIONS true"));
  }
  const Reply back = client().get("/readyz");
  EXPECT_EQ(back.status, 200) << back.body;
  EXPECT_EQ(back.body, "ready\n");
}

// A database whose layout is not this build's is not ready, and says which it has.
TEST_P(Operations, ReadinessNamesAnOtherSchemaVersion) {
  DatabaseAccess db(database_);
  ASSERT_TRUE(db.run("INSERT INTO schema_version (version, applied_at) VALUES (999, 0)"));
  const Reply reply = client().get("/readyz");
  EXPECT_EQ(reply.status, 503);
  EXPECT_NE(reply.body.find("schema version 999"), std::string::npos) << reply.body;
}

// One scrape as series (name with its labels) and values.
std::map<std::string, double> parse_scrape(const std::string& text) {
  std::map<std::string, double> series;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto space = line.rfind(' ');
    series[line.substr(0, space)] = std::stod(line.substr(space + 1));
  }
  return series;
}

std::string requests(const std::string& route, int status) {
  return "tarvel_portal_requests_total{route=\"" + route + "\",status=\"" + std::to_string(status) +
         "\"}";
}

std::string verdict(const std::string& word) {
  return "tarvel_portal_reports_total{verdict=\"" + word + "\"}";
}

// Each scripted request moves exactly the series it names, by one.
TEST_P(Operations, MetricsCountWhatWasAsked) {
  const std::string token = claim("Watcher");
  const std::string other = claim("Copier");
  const std::optional<QJsonObject> played = played_report(1);
  ASSERT_TRUE(played);
  QJsonObject damaged = *played;
  damaged["match_id"] = "damaged";
  QJsonObject proof = damaged["proof"].toObject();
  proof["decisions"] = 17;
  damaged["proof"] = proof;

  struct Case {
    const char* what;
    std::function<Reply()> send;
    int status;
    std::vector<std::string> moved;
  };
  const std::vector<Case> cases = {
      {"the board", [&] { return board(); }, 200, {requests("/api/leaderboard", 200)}},
      {"a bad period",
       [&] { return client().get("/api/leaderboard?period=year"); },
       400,
       {requests("/api/leaderboard", 400)}},
      {"a path that is none",
       [&] { return client().get("/wp-login.php"); },
       404,
       {requests("other", 404)}},
      {"a report without a token",
       [&] { return report("", match_body("m0")); },
       401,
       {requests("/api/matches", 401)}},
      {"a report without a proof",
       [&] { return report(token, match_body("m1")); },
       200,
       {requests("/api/matches", 200), verdict("unverified")}},
      {"a played match",
       [&] { return report(token, *played); },
       200,
       {requests("/api/matches", 200), verdict("verified")}},
      {"the same match from another player",
       [&] { return report(other, *played); },
       200,
       {requests("/api/matches", 200), verdict("copy")}},
      {"a damaged proof",
       [&] { return report(token, damaged); },
       422,
       {requests("/api/matches", 422), verdict("refused")}},
      {"health", [&] { return client().get("/healthz"); }, 200, {requests("/healthz", 200)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = parse_scrape(client().get("/metrics").body);
    const Reply reply = c.send();
    EXPECT_EQ(reply.status, c.status) << reply.body;
    const auto after = parse_scrape(client().get("/metrics").body);
    std::map<std::string, double> expected = before;
    // The scrape before this one is counted in this one.
    expected[requests("/metrics", 200)] += 1;
    for (const std::string& series : c.moved) expected[series] += 1;
    for (const auto& [series, value] : after) {
      if (series.find("_bucket") != std::string::npos || series.find("_sum") != std::string::npos ||
          series.find("_count") != std::string::npos ||
          series.find("open_connections") != std::string::npos) {
        continue;
      }
      const double want = expected.count(series) ? expected[series] : 0;
      EXPECT_EQ(value, want) << series;
    }
    for (const std::string& series : c.moved) EXPECT_TRUE(after.count(series)) << series;
  }
  const auto last = parse_scrape(client().get("/metrics").body);
  EXPECT_EQ(
      last.at("tarvel_portal_request_duration_seconds_count{route=\"/api/leaderboard\"}"),
      last.at(requests("/api/leaderboard", 200)) + last.at(requests("/api/leaderboard", 400)));
  EXPECT_GE(last.at("tarvel_portal_proof_replay_seconds_count"), 2);
  EXPECT_GE(last.at("tarvel_portal_open_connections"), 1);
  bool info = false;
  for (const auto& [series, value] : last) {
    info = info || (series.rfind("tarvel_portal_info{version=\"2.2\",schema_version=\"", 0) == 0 &&
                    series.find(",engine=\"") != std::string::npos && value == 1);
  }
  EXPECT_TRUE(info);
}

int promtool_check(const fs::path& file) {
  const std::string command =
      std::string(TARVEL_PROMTOOL) + " check metrics < '" + file.string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::string output;
  char chunk[512];
  while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
  const int status = pclose(pipe);
  if (status != 0) ADD_FAILURE() << output;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A scrape taken while clients keep the portal busy is what Prometheus's own checker accepts,
// on the main listener and on a listener of its own alike; with one of its own, the main
// listener does not serve the metrics.
TEST_P(Operations, AScrapeUnderLoadPassesPromtool) {
  ASSERT_TRUE(fs::exists(TARVEL_PROMTOOL)) << "promtool is missing: " << TARVEL_PROMTOOL;
  for (const bool own_listener : {false, true}) {
    SCOPED_TRACE(own_listener ? "its own listener" : "the main listener");
    if (own_listener) start_server({"--metrics-listen", "127.0.0.1:0"});
    const int metrics_port = own_listener ? server_.metrics_port() : server_.port();
    ASSERT_GT(metrics_port, 0);
    if (own_listener) {
      EXPECT_EQ(client().get("/metrics").status, 404);
    }
    const std::string token = claim(own_listener ? "LoadB" : "LoadA");
    std::atomic<bool> done{false};
    std::vector<std::thread> load;
    for (int i = 0; i < 4; ++i) {
      load.emplace_back([&, i] {
        GameClient mine(server_.port());
        for (int n = 0; !done; ++n) {
          mine.get(n % 2 ? "/api/leaderboard?period=week" : "/api/history?period=all", token);
          mine.post_json("/api/matches",
                         match_body("load-" + std::to_string(i) + "-" + std::to_string(n)), token);
        }
      });
    }
    GameClient scraper(metrics_port);
    std::string scrape;
    // Until the load shows in the scrape, so it is one taken in the middle of it.
    for (int tries = 0; tries < 10000; ++tries) {
      scrape = scraper.get("/metrics").body;
      if (scrape.find("route=\"/api/matches\",status=\"") != std::string::npos) break;
    }
    done = true;
    for (std::thread& t : load) t.join();
    const fs::path file = dir_ / "scrape.txt";
    std::ofstream(file) << scrape;
    EXPECT_EQ(promtool_check(file), 0);
  }
}

// One line per request, with the method, the path and the status, and never the token, in the
// header or in the query.
TEST_P(Operations, TheAccessLogHasEveryRequestAndNoToken) {
  const fs::path log = dir_ / "access.log";
  start_server({"--access-log", log.string()});
  const std::string token = claim("Logged");
  EXPECT_EQ(history(token).status, 200);
  EXPECT_EQ(client().get("/api/history?period=all&token=" + token).status, 200);
  EXPECT_EQ(client().get("/nowhere").status, 404);
  server_.stop(SIGTERM);
  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // In the order the requests ended, which need not be the order they were sent in.
  ASSERT_EQ(lines.size(), 4u);
  std::vector<std::string> seen;
  for (const std::string& line : lines) {
    std::istringstream fields(line);
    std::string time, address, method, path, status, seconds, bytes;
    fields >> time >> address >> method >> path >> status >> seconds >> bytes;
    EXPECT_EQ(address, "127.0.0.1") << line;
    EXPECT_FALSE(bytes.empty()) << line;
    EXPECT_EQ(line.find(token), std::string::npos) << line;
    seen.push_back(method + " " + path + " " + status);
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"GET /api/history 200", "GET /api/history 200",
                                            "GET /nowhere 404", "POST /api/players 201"}));
}

INSTANTIATE_TEST_SUITE_P(Backends, Operations,
                         ::testing::Values(Backend::sqlite, Backend::postgresql), backend_name);

}  // namespace
}  // namespace portal_test
