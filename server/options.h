#pragma once

#include <optional>
#include <string>
#include <vector>

#include "addresses.h"

namespace portal {

// Where the data lives. Only `display` may ever be printed: it never holds the password.
struct DatabaseConfig {
  std::string driver;  // "QSQLITE" or "QPSQL"
  std::string path;    // SQLite file
  std::string host;
  int port = 0;
  std::string user;
  std::string password;
  std::string name;
  std::string display;
};

struct Options {
  std::string host = "127.0.0.1";
  int port = 8787;
  DatabaseConfig database;
  int threads = 64;
  double read_timeout = 5.0;      // seconds a connection may stay silent
  double request_timeout = 10.0;  // seconds for a whole request, headers and body
  double stop_grace = 5.0;        // seconds the requests in flight get after SIGTERM
  // Proxies whose X-Forwarded-For gives the client's address; none unless --trust-proxy.
  std::vector<AddressRange> trusted_proxies;
  int connections_per_address = 256;  // open connections from one address (proxies exempt)
  std::string clock_file;             // tests: read the current Unix time from this file
  bool no_limits = false;             // benchmarks: no rate limits
  bool require_proof = false;         // refuse match reports that do not verify
  bool rate_unverified = false;  // count reports without a verified proof too, as old builds did
  int replay_threads = 0;        // proofs played again at once; 0: half the cores
  int replay_queue = -1;         // reports waiting for a replay; below 0: the rest of half
                                 // of `threads` beside the replay threads
  double replay_budget = -1;     // engine steps a player's proofs may take a minute; below 0:
                                 // the built-in budget
  std::string replay_log;        // tests: one line per replay, with its engine steps
  std::string replay_gate;       // tests: each replay first waits for a byte from this FIFO
  bool metrics_listen = false;   // /metrics on a listener of its own
  std::string metrics_host;
  int metrics_port = 0;
  std::string access_log;  // empty: none; "-": the standard output
  std::string daily_secret;      // the play seeds' secret; empty: the one in the database
  std::string replay_cache;      // the watched matches' frames; empty: beside the database
  long long replay_cache_mib = 512;  // the most they may take
  bool help = false;
};

// Parses the command line, falling back to the TARVEL_PORTAL_* environment variables. On a bad
// value `error` gets one line for the user and the result is empty.
std::optional<Options> parse_options(int argc, char** argv, std::string& error);

std::optional<DatabaseConfig> parse_database_url(const std::string& url, std::string& error);

const char* usage_text();

}  // namespace portal
