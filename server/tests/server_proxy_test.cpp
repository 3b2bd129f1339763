// The packaged nginx configuration in front of three instances on one PostgreSQL: nginx runs as
// an ordinary process with its own prefix and configuration, and the clients come from loopback
// addresses of their own, so each is a client of its own to the portal.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "pg_cluster.h"
#include "played_reports.h"
#include "portal_process.h"

namespace portal_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kOuterHop = "127.0.0.4";  // a proxy in front of the packaged one

int free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
  close(fd);
  return ntohs(addr.sin_port);
}

std::string read_text(const fs::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class Proxy : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(TARVEL_NGINX)) << "nginx is missing: " << TARVEL_NGINX;
    std::string why;
    PgCluster* cluster = PgCluster::get(why);
    if (!cluster) GTEST_SKIP() << "PostgreSQL tests skipped: " << why;
    dir_ = make_temp_dir("tarvel-proxy-test");
    clock_ = std::make_unique<TestClock>(dir_ / "clock");
    const std::string url = cluster->new_database_url();
    for (int i = 0; i < 3; ++i) {
      instances_.push_back(std::make_unique<PortalProcess>());
      const std::string log = (dir_ / ("access-" + std::to_string(i) + ".log")).string();
      ASSERT_TRUE(instances_.back()->start(
          {"--listen", "127.0.0.1:0", "--database", url, "--clock-file", clock_->file().string(),
           "--trust-proxy=127.0.0.1," + std::string(kOuterHop), "--access-log", log,
           "--replay-cache", (dir_ / "replays").string()},
          (dir_ / ("server-" + std::to_string(i) + ".log")).string()))
          << instances_.back()->errors();
    }
    start_nginx();
  }

  void TearDown() override {
    if (nginx_ > 0) {
      kill(nginx_, SIGTERM);
      int status = 0;
      waitpid(nginx_, &status, 0);
    }
    instances_.clear();
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // The packaged server block, aimed at this test's instances and port, inside a main file of
  // the test's own; a second server block in front of it is the outer proxy of several hops.
  void start_nginx() {
    std::string site = read_text(fs::path(TARVEL_PACKAGING) / "nginx" / "tarvel-portal.conf");
    ASSERT_FALSE(site.empty());
    port_ = free_port();
    outer_port_ = free_port();
    const std::pair<std::string, std::string> aims[] = {
        {"listen 80;", "listen 127.0.0.1:" + std::to_string(port_) + ";"},
        {"listen [::]:80;", ""},
        {"server 127.0.0.1:8787;",
         "server 127.0.0.1:" + std::to_string(instances_[0]->port()) + ";"},
        {"server 127.0.0.1:8788;",
         "server 127.0.0.1:" + std::to_string(instances_[1]->port()) + ";"},
        {"server 127.0.0.1:8789;",
         "server 127.0.0.1:" + std::to_string(instances_[2]->port()) + ";"},
    };
    for (const auto& [from, to] : aims) {
      const auto at = site.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      site.replace(at, from.size(), to);
    }
    const fs::path prefix = dir_ / "nginx";
    fs::create_directories(prefix / "logs");
    const std::string p = prefix.string();
    std::ofstream(prefix / "nginx.conf")
        << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << p
        << "/nginx.pid;\nerror_log " << p << "/logs/error.log warn;\n"
        << "events { worker_connections 256; }\nhttp {\n  access_log off;\n"
        << "  client_body_temp_path " << p << "/body;\n  proxy_temp_path " << p << "/proxy;\n"
        << "  fastcgi_temp_path " << p << "/fastcgi;\n  uwsgi_temp_path " << p << "/uwsgi;\n"
        << "  scgi_temp_path " << p << "/scgi;\n"
        << site << "\n"
        << "  server {\n    listen 127.0.0.1:" << outer_port_ << ";\n    location / {\n"
        << "      proxy_pass http://127.0.0.1:" << port_ << ";\n      proxy_bind " << kOuterHop
        << ";\n      proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;\n    }\n  }\n}\n";
    nginx_ = fork();
    if (nginx_ == 0) {
      const std::string conf = p + "/nginx.conf";
      const std::string errors = p + "/logs/error.log";
      execl(TARVEL_NGINX, "nginx", "-p", p.c_str(), "-c", conf.c_str(), "-e", errors.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(nginx_, 0);
    // Up once both of its ports take a connection.
    for (const int port : {port_, outer_port_}) {
      bool up = false;
      for (int tries = 0; tries < 200000 && !up; ++tries) {
        up = RawConnection(port).send_all("");
        if (!up) std::this_thread::yield();
        int status = 0;
        ASSERT_EQ(waitpid(nginx_, &status, WNOHANG), 0) << read_text(prefix / "logs/error.log");
      }
      ASSERT_TRUE(up) << read_text(prefix / "logs/error.log");
    }
  }

  // A name claim from `from` through the proxy at `port`, with extra header lines; the status.
  int claim(int port, const std::string& from, const std::string& name,
            const std::string& extra = "") {
    const std::string body = R"({"name":")" + name + R"(","client":"desktop","version":"2.2"})";
    RawConnection connection(port, from);
    if (!connection.send_all("POST /api/players HTTP/1.1\r\nHost: portal.example.org\r\n"
                             "Content-Type: application/json\r\nConnection: close\r\n" +
                             extra + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                             body)) {
      return -1;
    }
    const std::string reply = connection.read_reply(20.0);
    std::smatch status;
    if (!std::regex_search(reply, status, std::regex("^HTTP/1\\.1 (\\d{3})"))) return 0;
    return std::stoi(status[1]);
  }

  fs::path dir_;
  std::unique_ptr<TestClock> clock_;
  std::vector<std::unique_ptr<PortalProcess>> instances_;
  pid_t nginx_ = -1;
  int port_ = 0;
  int outer_port_ = 0;
};

// A client's allowance of name claims (ten a window) is its own across the three instances,
// whatever it writes into X-Forwarded-For itself, malformed or not, and however many proxies
// stand between it and the portal.
TEST_F(Proxy, TheClaimAllowanceCountsPerRealClientAcrossTheInstances) {
  int next = 0;
  const auto name = [&next] { return "Proxied" + std::to_string(++next); };
  const struct {
    const char* what;
    bool outer;  // through the proxy in front of the packaged one too
    const char* from;
    std::function<std::string(int)> header;  // for the n-th claim
  } cases[] = {
      {"a plain client", false, "127.0.0.10", [](int) { return std::string(); }},
      {"a client naming a new address each time", false, "127.0.0.11",
       [](int n) { return "X-Forwarded-For: 203.0.113." + std::to_string(n + 1) + "\r\n"; }},
      {"a client naming a trusted proxy", false, "127.0.0.12",
       [](int) { return std::string("X-Forwarded-For: 127.0.0.1, 127.0.0.4\r\n"); }},
      {"malformed forwarding headers", false, "127.0.0.13",
       [](int n) {
         return n % 2 ? std::string("X-Forwarded-For: ,, ;garbage[::\r\n")
                      : std::string("X-Forwarded-For: 300.1.2.3\r\nForwarded: for=1.2.3.4\r\n");
       }},
      {"two hops", true, "127.0.0.14", [](int) { return std::string(); }},
      {"two hops and a made-up address", true, "127.0.0.15",
       [](int n) { return "X-Forwarded-For: 198.51.100." + std::to_string(n + 1) + "\r\n"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int port = c.outer ? outer_port_ : port_;
    for (int n = 0; n < 10; ++n) EXPECT_EQ(claim(port, c.from, name(), c.header(n)), 201) << n;
    EXPECT_EQ(claim(port, c.from, name(), c.header(10)), 429);
  }
  // Each instance took some of them, so the allowance was shared and not per instance.
  for (int i = 0; i < 3; ++i) {
    const std::string log = read_text(dir_ / ("access-" + std::to_string(i) + ".log"));
    EXPECT_NE(log.find("POST /api/players 201"), std::string::npos) << i;
    // The log names the real client, not the proxy.
    EXPECT_EQ(log.find(" 127.0.0.1 POST"), std::string::npos) << log;
  }
}

// A replay link goes through the proxy as the game's calls do: the page with its policy, its
// frames, and its player hiding it.
TEST_F(Proxy, AReplayPageAndItsFramesPassThroughTheProxy) {
  GameClient through(port_);
  const Reply claimed = through.post_json(
      "/api/players", QJsonObject{{"name", "Вера"}, {"client", "desktop"}, {"version", "2.2"}});
  ASSERT_EQ(claimed.status, 201) << claimed.body;
  const std::string token = claimed.json->value("token").toString().toStdString();
  const Reply reported = through.post_json("/api/matches", first_played(100, true).body, token);
  ASSERT_EQ(reported.status, 200) << reported.body;
  const std::string id = reported.json->value("replay_id").toString().toStdString();
  ASSERT_EQ(id.size(), 22u) << reported.body;
  const Reply page = through.get("/watch/" + id);
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_EQ(page.header("Content-Security-Policy").rfind("default-src 'none';", 0), 0u);
  EXPECT_NE(page.body.find("<svg id=\"map\""), std::string::npos);
  const Reply frames = through.get("/api/replays/" + id + "/frames");
  ASSERT_EQ(frames.status, 200) << frames.body;
  EXPECT_NE(page.body.find(frames.body), std::string::npos);
  EXPECT_EQ(through.del("/api/replays/" + id, token).status, 200);
  EXPECT_EQ(through.get("/watch/" + id).status, 404);
}

}  // namespace
}  // namespace portal_test
