#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "addresses.h"
#include "clock.h"
#include "daily.h"
#include "http.h"
#include "metrics.h"
#include "proofs.h"
#include "rate_limiter.h"
#include "replay_pool.h"
#include "replays.h"
#include "store.h"

namespace portal {

// The most body a request may carry; the HTTP layer stops reading at the first byte past it.
constexpr size_t kClaimBodyLimit = 16 * 1024;
// A match report carries its proof beside the protocol's fields.
constexpr size_t kReportBodyLimit = kProofCap + 16 * 1024;
// A player's proofs may take this many engine steps (computer steps and decisions) a minute: a
// long XXL match takes a few thousand, the costliest proof the cap lets through about 136,000.
constexpr double kReplayBudget = 300000;

struct ServiceSettings {
  // Connections from these proxies name their client in X-Forwarded-For.
  std::vector<AddressRange> trusted_proxies;
  bool require_proof = false;  // refuse a match report that does not verify
  int leaderboard_size = 100;  // players in one leaderboard reply
  int history_size = 1000;     // newest matches in one history reply
  LimitSettings limits;
  bool no_limits = false;  // benchmarks: no allowances and no replay budget (the pool stays)
  int replay_threads = 1;  // proofs played again at once
  int replay_queue = 8;    // reports waiting for a replay; past them, 503
  double replay_budget = kReplayBudget;  // engine steps a player's proofs may take a minute
  ReplayHooks hooks;
  FILE* access_log = nullptr;  // one line per request; none when null
  DailySettings daily;
  // Where the frames of watched matches are kept, and how many bytes of them at most.
  std::string replay_cache;
  std::uint64_t replay_cache_bytes = 512ull << 20;
};

// The four endpoints the game talks to, on top of the store.
class Service {
 public:
  Service(Store& store, Clock& clock, ServiceSettings settings);

  // Routes and the error replies; the caller sets the server's timeouts. `metrics_here`: /metrics
  // is served beside the game's routes (else the caller serves it with `install_metrics`).
  void install(http::Server& server, bool metrics_here = true);
  void install_metrics(http::Server& server);
  // Where the open connections are counted, for the metrics.
  void count_connections_of(http::Server& server) { counted_ = &server; }
  Metrics& metrics() { return metrics_; }
  // The stop: the reports waiting for a replay get 503 at once, and so does every later one.
  void stop_replays();

 private:
  void claim(const http::Request& req, http::Response& res);
  void report(const http::Request& req, http::Response& res);
  void leaderboard(const http::Request& req, http::Response& res);
  void history(const http::Request& req, http::Response& res);
  void readiness(const http::Request& req, http::Response& res);
  void log_access(const http::Served& served);
  void scrape(const http::Request& req, http::Response& res);
  std::string client_address(const http::Request& req) const;
  void replay_gate();
  void replay_logged(int steps);
  // A failed request is logged at most once a minute, with the count of those in between.
  void log_failure(const std::string& what);

  struct CachedBoard {
    std::uint64_t generation = ~std::uint64_t{0};
    std::int64_t since = 0;  // the week's first second, which moves on with the clock
    double at = 0;
    std::string body;
    bool rebuilding = false;
  };

  Store& store_;
  Clock& clock_;
  ServiceSettings settings_;
  std::mutex cache_mutex_;
  CachedBoard cache_[2];  // "week", "all"
  ReplayPool pool_;
  ReplayBudget budget_;
  Metrics metrics_;
  http::Server* counted_ = nullptr;
  Daily daily_;
  Replays replays_;
  std::mutex log_mutex_;
  double logged_at_ = -1e300;
  int unlogged_ = 0;
};

// A fresh credential: 32 bytes of the system's secure random source, base64url without padding.
std::string new_token();
// The player a request's bearer token names; none without one, or for a stale or garbled one.
std::optional<Player> bearer_player(Store& store, const http::Request& req);
// What the database keeps of a credential: the SHA-256 of its text, in hex.
QString token_hash(const std::string& token);

}  // namespace portal
