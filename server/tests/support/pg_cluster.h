#pragma once

#include <string>

namespace portal_test {

// A throw-away PostgreSQL cluster in a temporary folder, made with initdb and run as the
// `postgres` user (PostgreSQL refuses to run as root). Made on first use, stopped at exit.
class PgCluster {
 public:
  // The cluster of this test process, or nullptr with the reason in `why`.
  static PgCluster* get(std::string& why);
  // A new empty database and the server's --database address for it.
  std::string new_database_url();
  void stop();

 private:
  std::string dir_;
  int port_ = 0;
  int serial_ = 0;
  bool running_ = false;
};

}  // namespace portal_test
