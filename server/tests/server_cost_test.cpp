// What a report's proof may cost the server: the cheap checks come before its replay, replays
// wait for a few threads and are turned away when the line is full, and each player has a
// budget of engine steps. The server's own replay log counts the replays, and a FIFO it opens
// before each replay holds them where a test wants them (the stop's tests are with the
// process's).
#include <signal.h>

#include <QJsonArray>
#include <fstream>

#include "played_report.h"
#include "portal_fixture.h"
#include "replay_gate.h"

namespace portal_test {
namespace {

class Cost : public PortalTest {
 protected:
  void SetUp() override {
    PortalTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (std::int64_t seed = 1; proofs_.size() < 6; ++seed) {
      if (std::optional<QJsonObject> body = played_report(seed)) proofs_.push_back(*body);
    }
  }

  // Restarts the server with these options and an empty replay log.
  void restart(std::vector<std::string> extra) {
    server_.stop(SIGTERM);
    std::filesystem::remove(log_path());
    extra.insert(extra.end(), {"--replay-log", log_path().string()});
    start_server(extra);
  }
  std::filesystem::path log_path() const { return dir_ / "replays"; }
  // The engine steps of each replay so far, in order.
  std::vector<int> replays() const {
    std::vector<int> steps;
    std::ifstream in(log_path());
    for (int n = 0; in >> n;) steps.push_back(n);
    return steps;
  }
  // A proof whose replay ends otherwise than its report says.
  QJsonObject forged(int i) const {
    QJsonObject body = proofs_[static_cast<size_t>(i)];
    body["result"] = body["result"].toString() == "win" ? "loss" : "win";
    return body;
  }

  std::vector<QJsonObject> proofs_;
};

TEST_P(Cost, StoredReportsAreAnsweredFromStorageWithoutAReplay) {
  restart({});
  const std::string token = claim("Again");
  const Reply first = report(token, proofs_[0]);
  ASSERT_EQ(first.status, 200) << first.body;
  ASSERT_EQ(replays().size(), 1u);
  // Under the same match_id: the same report again, the same with a proof of another match, and
  // the same without its proof.
  QJsonObject other = proofs_[1];
  other["match_id"] = proofs_[0]["match_id"];
  other["seed"] = proofs_[0]["seed"];
  QJsonObject bare = proofs_[0];
  bare.remove("proof");
  const struct {
    const char* what;
    QJsonObject body;
    int status;
  } cases[] = {
      {"the same report", proofs_[0], 200},
      {"another proof", other, 409},
      {"no proof", bare, 409},
  };
  for (const auto& c : cases) {
    const Reply again = report(token, c.body);
    EXPECT_EQ(again.status, c.status) << c.what << " " << again.body;
    if (c.status == 200) {
      EXPECT_EQ(again.body, first.body) << c.what;
    }
  }
  EXPECT_EQ(replays().size(), 1u);
  EXPECT_EQ(history(token).json->value("matches").toArray().size(), 1);
}

TEST_P(Cost, AReportTakesItsAllowanceBeforeItsReplay) {
  restart({});
  const std::string token = claim("Forger");
  // Refused after their replays, these still spend the burst of ten...
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(report(token, forged(i)).status, 422) << i;
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(report(token, match_body("plain" + std::to_string(i))).status, 200) << i;
  }
  EXPECT_EQ(replays().size(), 6u);
  // ...so the next report is refused before its proof is played.
  const Reply over = report(token, proofs_[0]);
  EXPECT_EQ(over.status, 429) << over.body;
  EXPECT_EQ(replays().size(), 6u);
  clock_->advance(1);
  EXPECT_EQ(report(token, proofs_[0]).status, 200);
  EXPECT_EQ(replays().size(), 7u);
}

TEST_P(Cost, PastItsReplayBudgetAPlayerIsRefusedBeforeAnyReplay) {
  restart({"--replay-budget", "1"});
  const std::string spender = claim("Spender");
  const std::string other = claim("Other");
  ASSERT_EQ(report(spender, proofs_[0]).status, 200);
  const std::vector<int> first = replays();
  ASSERT_EQ(first.size(), 1u);
  ASSERT_GT(first[0], 1);
  clock_->advance(1);
  const Reply over = report(spender, proofs_[1]);
  EXPECT_EQ(over.status, 429) << over.body;
  EXPECT_FALSE(over.header("Retry-After").empty());
  EXPECT_EQ(replays().size(), 1u);
  // The budget is the replays' own: a report without a proof, and another player, go on.
  EXPECT_EQ(report(spender, match_body("bare")).status, 200);
  EXPECT_EQ(report(other, proofs_[1]).status, 200);
  EXPECT_EQ(replays().size(), 2u);
  // A step a minute: the first replay is paid for once as many minutes have passed.
  clock_->advance(60.0 * first[0] - 61);
  EXPECT_EQ(report(spender, proofs_[1]).status, 429);
  clock_->advance(2);
  EXPECT_EQ(report(spender, proofs_[1]).status, 200);
  EXPECT_EQ(replays().size(), 3u);

  // Without limits there is no budget either.
  restart({"--replay-budget", "1", "--no-limits"});
  EXPECT_EQ(report(spender, proofs_[2]).status, 200);
  EXPECT_EQ(report(spender, proofs_[3]).status, 200);
  EXPECT_EQ(replays().size(), 2u);
}

// One replay thread and no queue: while one replay runs, the next report is turned away at once
// with 503 and a time to come back, and the leaderboard, the history and a name claim are
// answered meanwhile. --no-limits keeps the pool.
TEST_P(Cost, AFullPoolTurnsReportsAwayWhileReadsAreAnswered) {
  Gate gate(dir_ / "gate");
  restart({"--replay-threads", "1", "--replay-queue", "0", "--replay-gate", gate.path().string(),
           "--no-limits"});
  const std::string token = claim("Patient");
  Pending held(server_.port(), proofs_[0], token);
  gate.await_replay();
  const Reply turned = report(token, proofs_[1]);
  EXPECT_EQ(turned.status, 503) << turned.body;
  EXPECT_FALSE(turned.header("Retry-After").empty());
  ASSERT_TRUE(turned.json);
  EXPECT_TRUE(turned.json->value("error").isString());
  EXPECT_EQ(board().status, 200);
  EXPECT_EQ(history(token).status, 200);
  claim("Newcomer");
  // A report without a proof needs no replay.
  EXPECT_EQ(report(token, match_body("bare")).status, 200);
  gate.release();
  EXPECT_EQ(held.wait().status, 200) << held.wait().body;
  EXPECT_EQ(replays().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Backends, Cost, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         backend_name);

}  // namespace
}  // namespace portal_test
