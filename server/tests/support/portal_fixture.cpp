/*
 * Gives each test its own folder, database, clock file and running portal, then wraps the HTTP
 * calls that tests repeat. SetUp works in a fixed order, because the server's command line needs
 * the database address and the clock file. start_server can be called again within a test: the
 * database and clock stay, while the port and the client are new.
 */
#include "portal_fixture.h"

#include <signal.h>

namespace portal_test {

// GoogleTest puts this into the test's name, where only letters, digits and underscores are
// allowed.
std::string backend_name(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::sqlite ? "sqlite" : "postgresql";
}

void PortalTest::SetUp() {
  dir_ = make_temp_dir("tarvel-portal-test");
  if (GetParam() == Backend::postgresql) {
    std::string why;
    PgCluster* cluster = PgCluster::get(why);
    // The skip returns from SetUp at once, so clock_ and client_ stay null and no server runs;
    // TearDown has to cope with that.
    if (!cluster) GTEST_SKIP() << "PostgreSQL tests skipped: " << why;
    database_ = cluster->new_database_url();
  } else {
    database_ = "sqlite:" + (dir_ / "portal.db").string();
  }
  // The constructor writes the file, so it exists before the server is told to read it.
  clock_ = std::make_unique<TestClock>(dir_ / "clock");
  start_server();
}

void PortalTest::TearDown() {
  // The server goes before its folder. SIGKILL will do, since nothing it could still save is kept.
  if (server_.pid() > 0) server_.stop(SIGKILL);
  std::filesystem::remove_all(dir_);
}

void PortalTest::start_server(const std::vector<std::string>& extra) {
  // The one before goes first: two portals on one database would both be serving it.
  if (server_.pid() > 0) server_.stop(SIGTERM);
  // Port 0 lets the system choose, so test processes side by side do not collide; the real port is
  // read from the server's output.
  std::vector<std::string> args{"--listen",       "127.0.0.1:0",
                                "--database",     database_,
                                "--clock-file",   clock_->file().string(),
                                "--read-timeout", "1",
                                "--threads",      "8"};
  args.insert(args.end(), extra.begin(), extra.end());
  // A failed assertion returns from this function only, and client_ is then not renewed.
  ASSERT_TRUE(server_.start(args, (dir_ / "server.log").string())) << server_.errors();
  client_ = std::make_unique<GameClient>(server_.port());
}

std::string PortalTest::claim(const std::string& name) {
  const Reply reply =
      client_->post_json("/api/players", QJsonObject{{"name", QString::fromStdString(name)},
                                                     {"client", "desktop"},
                                                     {"version", "2.2"}});
  // This check does not end the test: after a refusal the caller goes on, with an empty token if
  // the reply holds none.
  EXPECT_EQ(reply.status, 201) << reply.body;
  if (!reply.json) return {};
  return reply.json->value("token").toString().toStdString();
}

Reply PortalTest::report(const std::string& token, const QJsonObject& body) {
  return client_->post_json("/api/matches", body, token);
}

Reply PortalTest::board(const std::string& period) {
  // The period goes into the address as it is, without escaping.
  return client_->get("/api/leaderboard?period=" + period);
}

Reply PortalTest::history(const std::string& token, const std::string& period) {
  return client_->get("/api/history?period=" + period, token);
}

}  // namespace portal_test
