// The server as a process: killed mid-stream, stopped by SIGTERM (with replays running and
// waiting too), started with bad options.
#include <signal.h>

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include "played_report.h"
#include "portal_fixture.h"
#include "replay_gate.h"

namespace portal_test {
namespace {

class Process : public PortalTest {
 protected:
  void kill_mid_stream(bool with_proofs);
  void restart(const std::vector<std::string>& extra) {
    server_.stop(SIGTERM);
    start_server(extra);
  }
  // Reports of six played matches, each with its proof.
  void play_six() {
    for (std::int64_t seed = 1; proofs_.size() < 6; ++seed) {
      if (std::optional<QJsonObject> body = played_report(seed)) proofs_.push_back(*body);
    }
  }
  std::vector<QJsonObject> proofs_;
};

// SIGKILL while reports stream in; after a restart on the same database, every acknowledged
// report is there with the reply it got, resending every report stores none twice, and the
// rating runs as one unbroken chain. Reports with proofs, which the portal plays again before it
// stores them, keep the same promises.
void Process::kill_mid_stream(bool with_proofs) {
  // Reports without a proof count only as a portal for old clients counts them.
  const std::vector<std::string> policy =
      with_proofs ? std::vector<std::string>{} : std::vector<std::string>{"--rate-unverified"};
  start_server(policy);
  const std::string token = claim("Crash");
  constexpr int kReports = 40;
  std::vector<QJsonObject> bodies;
  for (std::int64_t seed = 1000; int(bodies.size()) < kReports; ++seed) {
    if (!with_proofs) {
      const int i = int(bodies.size());
      bodies.push_back(
          match_body("c" + std::to_string(i), std::to_string(1000 + i), i % 3 ? "win" : "loss"));
    } else if (std::optional<QJsonObject> body = played_report(seed)) {
      bodies.push_back(*body);
    }
  }
  std::vector<std::string> replies(kReports);  // body of the 200 reply, empty if none came
  std::atomic<int> acknowledged{0};
  std::atomic<int> sent{0};
  std::thread stream([&] {
    GameClient sender(server_.port());
    for (int i = 0; i < kReports; ++i) {
      clock_->advance(1);  // one report a second is within the allowance
      sent = i + 1;
      const Reply r = sender.post_json("/api/matches", bodies[static_cast<size_t>(i)], token);
      if (r.status == 200) {
        replies[static_cast<size_t>(i)] = r.body;
        ++acknowledged;
      }
    }
  });
  while (acknowledged < 15) std::this_thread::yield();
  ASSERT_EQ(server_.stop(SIGKILL), 128 + SIGKILL);
  stream.join();
  const int attempted = sent;
  ASSERT_LT(acknowledged.load(), kReports);

  start_server(policy);
  for (int i = 0; i < attempted; ++i) {
    clock_->advance(1);
    const Reply again = report(token, bodies[static_cast<size_t>(i)]);
    ASSERT_EQ(again.status, 200) << i << again.body;
    if (!replies[static_cast<size_t>(i)].empty()) {
      EXPECT_EQ(again.body, replies[static_cast<size_t>(i)]) << "acknowledged report " << i;
    }
  }
  const QJsonArray matches = history(token).json->value("matches").toArray();
  ASSERT_EQ(matches.size(), attempted);
  std::set<std::string> seeds;
  int rating = 1000;
  for (const QJsonValue& value : matches) {
    const QJsonObject match = value.toObject();
    seeds.insert(match.value("seed").toString().toStdString());
    // A played match with its proof is stored as verified, after the restart as before it.
    EXPECT_EQ(match.value("verified").toBool(), with_proofs);
    EXPECT_EQ(match.value("rating_before").toInt(), rating);
    rating = match.value("rating").toInt();
  }
  EXPECT_EQ(static_cast<int>(seeds.size()), attempted);
  EXPECT_EQ(board().json->value("players").toArray()[0].toObject().value("rating").toInt(), rating);
}

TEST_P(Process, KillMidStreamLosesNothingAcknowledgedAndDoublesNothing) {
  kill_mid_stream(false);
}

TEST_P(Process, KillMidStreamWithProofsLosesNothingAcknowledgedAndDoublesNothing) {
  kill_mid_stream(true);
}

// SIGTERM while a request is half sent: the request is still answered, then the server exits 0
// and accepts nothing more.
TEST_P(Process, SigtermFinishesTheRequestInFlight) {
  // The request waits for its body across the stop: the idle limit must not end it first on a
  // loaded machine.
  start_server({"--read-timeout", "60"});
  const std::string body = R"({"name":"Last","client":"desktop","version":"2.2"})";
  RawConnection in_flight(server_.port());
  ASSERT_TRUE(
      in_flight.send_all("POST /api/players HTTP/1.1\r\nHost: portal\r\nContent-Type: "
                         "application/json\r\nConnection: close\r\nExpect: "
                         "100-continue\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\n\r\n"));
  // "100 Continue" shows that a worker holds the request and waits for its body.
  std::string interim;
  bool closed = false;
  while (interim.find("\r\n\r\n") == std::string::npos && !closed) {
    interim += in_flight.read_until_close(0.05, closed);
  }
  ASSERT_NE(interim.find("100 Continue"), std::string::npos) << interim;
  ASSERT_TRUE(in_flight.send_all(body.substr(0, 10)));
  const int port = server_.port();
  const pid_t pid = server_.pid();
  kill(pid, SIGTERM);
  // The listening socket closes first; only then is the rest of the body sent.
  bool refused = false;
  for (int tries = 0; tries < 100000 && !refused; ++tries) {
    refused = !RawConnection(port).send_all("");
    std::this_thread::yield();
  }
  ASSERT_TRUE(refused);
  ASSERT_TRUE(in_flight.send_all(body.substr(10)));
  const std::string reply = in_flight.read_until_close(10.0, closed);
  EXPECT_NE(reply.find("201 Created"), std::string::npos) << reply;
  EXPECT_NE(reply.find("\"token\""), std::string::npos);
  EXPECT_EQ(server_.stop(0), 0);  // signal 0 only waits

  start_server();
  const Reply taken = client().post_json(
      "/api/players", QJsonObject{{"name", "Last"}, {"client", "desktop"}, {"version", "2.2"}});
  EXPECT_EQ(taken.status, 409);
}

// SIGTERM with a client that never finishes its body and one that sits idle: the listening socket
// closes at once, the slow request gets the grace (half a second here) and no more, and the
// server exits 0 with every connection closed.
TEST_P(Process, SigtermDoesNotWaitForeverForASlowClient) {
  start_server({"--stop-grace", "0.5", "--read-timeout", "60", "--request-timeout", "60"});
  RawConnection slow(server_.port());
  ASSERT_TRUE(slow.send_all(
      "POST /api/players HTTP/1.1\r\nHost: portal\r\nContent-Length: 100\r\n\r\n{\"name\":"));
  RawConnection idle(server_.port());
  // The slow request is under way once a later request on another connection is answered.
  ASSERT_EQ(board().status, 200);
  const int port = server_.port();
  kill(server_.pid(), SIGTERM);
  bool refused = false;
  for (int tries = 0; tries < 100000 && !refused; ++tries) {
    refused = !RawConnection(port).send_all("");
    std::this_thread::yield();
  }
  EXPECT_TRUE(refused);
  bool closed = false;
  slow.read_until_close(30.0, closed);
  EXPECT_TRUE(closed);
  idle.read_until_close(30.0, closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(server_.stop(0), 0);
}

// SIGTERM while one replay runs and three wait: the three are answered 503 at once, the running
// one finishes within the grace and is stored, and the server exits 0.
TEST_P(Process, SigtermAnswersTheWaitingAtOnceAndLetsTheRunningFinish) {
  play_six();
  Gate gate(dir_ / "gate");
  restart({"--replay-threads", "1", "--replay-queue", "3", "--replay-gate", gate.path().string(),
           "--no-limits", "--stop-grace", "3600", "--replay-log", (dir_ / "replays").string()});
  const std::string token = claim("Stopper");
  Pending running(server_.port(), proofs_[0], token);
  gate.await_replay();
  // Four more: three fill the queue, and the fourth, whichever it is, is turned away at once.
  std::vector<std::unique_ptr<Pending>> waiting;
  for (int i = 1; i <= 4; ++i) {
    waiting.push_back(
        std::make_unique<Pending>(server_.port(), proofs_[static_cast<size_t>(i)], token));
  }
  const auto answered = [&] {
    return std::count_if(waiting.begin(), waiting.end(), [](auto& p) { return p->answered(); });
  };
  while (answered() == 0) std::this_thread::yield();
  ASSERT_EQ(answered(), 1);
  kill(server_.pid(), SIGTERM);
  for (auto& pending : waiting) {
    const Reply& reply = pending->wait();
    EXPECT_EQ(reply.status, 503) << reply.body;
    EXPECT_FALSE(reply.header("Retry-After").empty());
  }
  gate.release();
  EXPECT_EQ(running.wait().status, 200) << running.wait().body;
  EXPECT_EQ(server_.stop(0), 0);
  EXPECT_EQ(replay_count(dir_ / "replays"), 1u);

  restart({});
  const QJsonArray matches = history(token).json->value("matches").toArray();
  ASSERT_EQ(matches.size(), 1);
  EXPECT_EQ(matches[0].toObject().value("seed"), proofs_[0]["seed"]);
}

// SIGTERM while a replay never ends: after the grace the server exits 0 all the same, the
// waiting reports answered 503 and the stuck one unanswered and not stored.
TEST_P(Process, SigtermExitsAfterTheGraceWhateverStillRuns) {
  play_six();
  Gate gate(dir_ / "gate");
  restart({"--replay-threads", "1", "--replay-queue", "3", "--replay-gate", gate.path().string(),
           "--no-limits", "--stop-grace", "0.2"});
  const std::string token = claim("Stuck");
  Pending stuck(server_.port(), proofs_[0], token);
  gate.await_replay();
  std::vector<std::unique_ptr<Pending>> waiting;
  for (int i = 1; i <= 3; ++i) {
    waiting.push_back(
        std::make_unique<Pending>(server_.port(), proofs_[static_cast<size_t>(i)], token));
  }
  kill(server_.pid(), SIGTERM);
  EXPECT_EQ(server_.stop(0), 0);
  for (auto& pending : waiting) EXPECT_NE(pending->wait().status, 200);
  EXPECT_NE(stuck.wait().status, 200);

  restart({});
  EXPECT_EQ(history(token).json->value("matches").toArray().size(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, Process, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         backend_name);

size_t line_count(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(Options, BadOptionsPrintOneLineAndFail) {
  const std::vector<std::string> cases[] = {
      {"--listen", "nowhere"},
      {"--listen", "127.0.0.1:70000"},
      {"--listen"},
      {"--threads", "0"},
      {"--threads", "many"},
      {"--read-timeout", "-1"},
      {"--request-timeout", "0"},
      {"--stop-grace", "soon"},
      {"--replay-threads", "0"},
      {"--replay-queue", "-1"},
      {"--replay-budget", "0"},
      {"--replay-budget", "lots"},
      {"--database", "mysql://x@y/z"},
      {"--database", "sqlite:"},
      {"--database", "postgresql://user:pw@host:notaport/db"},
      {"--database", "postgresql://user:pw@host:5432/"},
      {"--frobnicate"},
  };
  for (const auto& args : cases) {
    std::string output;
    const int code = PortalProcess::run_to_exit(args, output);
    EXPECT_NE(code, 0) << args[0];
    EXPECT_EQ(line_count(output), 1u) << output;
    EXPECT_EQ(output.find("pw"), std::string::npos) << output;
  }
  std::string help;
  EXPECT_EQ(PortalProcess::run_to_exit({"--help"}, help), 0);
  EXPECT_NE(help.find("--listen"), std::string::npos);
  EXPECT_NE(help.find("TARVEL_PORTAL_DATABASE"), std::string::npos);
}

TEST(Options, UnreachableDatabaseFailsWithoutShowingThePassword) {
  const auto dir = make_temp_dir("tarvel-portal-options");
  const std::vector<std::string> cases[] = {
      {"--database", "postgresql://tarvel:Sekr3tWord@127.0.0.1:1/tarvel", "--listen",
       "127.0.0.1:0"},
      {"--database", "sqlite:" + (dir / "no" / "such" / "folder.db").string(), "--listen",
       "127.0.0.1:0"},
  };
  for (const auto& args : cases) {
    std::string output;
    EXPECT_EQ(PortalProcess::run_to_exit(args, output), 1) << output;
    EXPECT_EQ(line_count(output), 1u) << output;
    EXPECT_EQ(output.find("Sekr3tWord"), std::string::npos) << output;
  }
  std::filesystem::remove_all(dir);
}

TEST(Options, EnvironmentStandsInForOptions) {
  const auto dir = make_temp_dir("tarvel-portal-env");
  setenv("TARVEL_PORTAL_DATABASE", ("sqlite:" + (dir / "env.db").string()).c_str(), 1);
  setenv("TARVEL_PORTAL_LISTEN", "127.0.0.1:0", 1);
  PortalProcess server;
  ASSERT_TRUE(server.start({})) << server.errors();
  unsetenv("TARVEL_PORTAL_DATABASE");
  unsetenv("TARVEL_PORTAL_LISTEN");
  EXPECT_EQ(GameClient(server.port()).get("/api/leaderboard?period=all").status, 200);
  EXPECT_EQ(server.stop(SIGTERM), 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "env.db"));
  // An option given on the command line wins over the environment.
  setenv("TARVEL_PORTAL_THREADS", "zero", 1);
  std::string output;
  EXPECT_EQ(PortalProcess::run_to_exit({"--help"}, output), 2) << output;
  unsetenv("TARVEL_PORTAL_THREADS");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace portal_test
