/*
 * Starts one PostgreSQL server for the whole test process, on first demand, and makes new
 * databases on it. PgCluster::get tries the setup once and keeps either the running cluster or the
 * reason for the failure in a shared Holder, so later callers get the same answer at once. A
 * GoogleTest environment stops the server and deletes its folder after the tests. Clusters left by
 * dead processes are cleared just before a new one is made.
 */
#include "pg_cluster.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "portal_process.h"

namespace portal_test {

namespace {

const std::string kBin = "/usr/lib/postgresql/15/bin";

// Binding to port 0 makes the kernel choose a free port, which getsockname then reads back. The
// socket is closed again before the return, so the port is not reserved for the caller.
int free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// Every command line here is built from our own folder names and numbers only.
int as_postgres(const std::string& command) {
  // Root goes through runuser; any other user runs the command directly. The result is 0 only on
  // success.
  const std::string line = geteuid() == 0 ? "runuser -u postgres -- " + command : command;
  return std::system((line + " >/dev/null 2>&1").c_str());
}

// A test process that was killed leaves its cluster running; the next one stops it. Only
// folders this file made are looked at: their name and the owner file inside tell them apart.
void stop_abandoned_clusters() {
  std::error_code ec;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("tarvel-pg-", 0) != 0) continue;
    std::ifstream owner_file(entry.path() / "owner");
    pid_t owner = 0;
    // Zero or a negative number would make kill address a process group, so such an owner is
    // passed over, like a missing file.
    if (!(owner_file >> owner) || owner <= 0) continue;
    // Signal 0 only asks whether the process exists. ESRCH alone means it is gone; a refusal for
    // lack of rights still means it lives.
    if (kill(owner, 0) == 0 || errno != ESRCH) continue;  // still alive
    as_postgres(kBin + "/pg_ctl -D " + (entry.path() / "data").string() + " -w -m immediate stop");
    std::filesystem::remove_all(entry.path(), ec);
  }
}

struct Holder {
  std::unique_ptr<PgCluster> cluster;
  std::string why;
  // Set before the first attempt, so a failed setup is not repeated for each test.
  bool tried = false;
};

Holder& holder() {
  static Holder h;
  return h;
}

class StopAtExit : public ::testing::Environment {
 public:
  void TearDown() override {
    if (holder().cluster) holder().cluster->stop();
  }
};
// Registered during static initialisation, before the tests run; GoogleTest owns the object and
// deletes it.
[[maybe_unused]] auto* const g_stop = ::testing::AddGlobalTestEnvironment(new StopAtExit);

}  // namespace

PgCluster* PgCluster::get(std::string& why) {
  Holder& h = holder();
  if (!h.tried) {
    h.tried = true;
    auto cluster = std::make_unique<PgCluster>();
    if (!std::filesystem::exists(kBin + "/initdb")) {
      h.why = "PostgreSQL 15 is not installed (" + kBin + " missing)";
    } else if (geteuid() == 0 && !getpwnam("postgres")) {
      h.why = "there is no postgres user to run PostgreSQL as";
    } else {
      stop_abandoned_clusters();
      cluster->dir_ = make_temp_dir("tarvel-pg").string();
      // Written before initdb, so that a later process can recognise this folder even if this one
      // is killed during the setup.
      std::ofstream(cluster->dir_ + "/owner") << getpid() << "\n";
      if (geteuid() == 0) {
        const passwd* pw = getpwnam("postgres");
        // mkdtemp makes the folder for its owner alone, so the postgres user could not enter it
        // while root owns it.
        if (chown(cluster->dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) h.why = "cannot chown";
      }
      const std::string data = cluster->dir_ + "/data";
      if (h.why.empty() && as_postgres(kBin + "/initdb -D " + data +
                                       " -A trust -U postgres -E UTF8 --no-sync") != 0) {
        h.why = "initdb failed";
      }
      // Another test process may take the free port first: try a few.
      bool started = false;
      for (int attempt = 0; h.why.empty() && !started && attempt < 5; ++attempt) {
        cluster->port_ = free_port();
        // -w waits until the server answers, for at most 60 seconds. -k puts the Unix socket in
        // the cluster's folder, where new_database_url connects. fsync can be off because the data
        // need not survive a crash.
        started =
            as_postgres(kBin + "/pg_ctl -D " + data + " -w -t 60 -l " + cluster->dir_ +
                        "/log -o \"-k " + cluster->dir_ + " -p " + std::to_string(cluster->port_) +
                        " -c listen_addresses=127.0.0.1 -c fsync=off\" start") == 0;
      }
      if (h.why.empty() && !started) h.why = "the PostgreSQL server did not start";
      if (h.why.empty()) {
        cluster->running_ = true;
        // Only a running cluster is handed to the holder; otherwise h.cluster stays null and get
        // returns nullptr.
        h.cluster = std::move(cluster);
      } else {
        std::filesystem::remove_all(cluster->dir_);
      }
    }
  }
  why = h.why;
  return h.cluster.get();
}

std::string PgCluster::new_database_url() {
  // The first database of process 4242 is tarvel_4242_1, the next tarvel_4242_2.
  const std::string name = "tarvel_" + std::to_string(getpid()) + "_" + std::to_string(++serial_);
  as_postgres(kBin + "/psql -h " + dir_ + " -p " + std::to_string(port_) +
              " -U postgres -d postgres -c \"CREATE DATABASE " + name + "\"");
  return "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/" + name;
}

void PgCluster::stop() {
  if (!running_) return;
  // An immediate stop skips the clean shutdown, which is enough for data deleted two lines on; the
  // server must be down before its folder goes.
  as_postgres(kBin + "/pg_ctl -D " + dir_ + "/data -w -m immediate stop");
  running_ = false;
  std::filesystem::remove_all(dir_);
}

}  // namespace portal_test
