#pragma once
// The map of the day on the portal. Every player of a UTC day plays the same map, once; the
// dice of each attempt come from a play seed the portal makes from its secret and never sends,
// and the portal plays the attempt itself with the game's engine, one decision at a time, so
// the draws of a decision leave the portal only once the decision is recorded.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "clock.h"
#include "http.h"
#include "rate_limiter.h"
#include "replay_pool.h"
#include "rules/match.h"
#include "store.h"

namespace portal {

// The play seed of an attempt: derived from the secret and the attempt's id, so every instance
// that shares the secret plays an attempt alike, and nobody without it can.
std::int64_t daily_play_seed(const QByteArray& secret, const std::string& attempt_id);

// A match's setup as the portal's replies name it (the day's, and a replay's record).
QJsonObject setup_json(const MatchSetup& s);

struct DailySettings {
  std::string secret;  // empty: the one kept in the database (made at the first start)
  int board_size = 100;
  bool no_limits = false;
  // Each token and each address may send this many decisions at once, then this many a second:
  // a player decides a few times a second at most, a script hundreds.
  double decide_burst = 60;
  double decide_per_second = 20;
  // An address may stand for many players (a household, a school behind one router).
  double address_share = 10;
};

// One player's attempt of one day, as it is stored.
struct DailyAttempt {
  std::string id;
  std::int64_t player = 0;
  std::int64_t day = 0;
  std::string decisions;  // in the proof's notation
  int count = 0;          // decisions recorded
  std::optional<PlayerResult> result;
  int round = 0;
  int streak = 0;
  std::int64_t ended = 0;  // the second it finished; kOpenEnd while it is open
  std::string replay_id;   // empty for an attempt begun before they were given, or hidden
};

// Whether the board of `day` is final at `now`: no attempt of it may be played on.
bool daily_final(std::int64_t day, double now);
// The draws the generator made going from `from` to `to`, each as the whole number the game
// divides by 2^32.
QJsonArray draws_between(Rng from, const Rng& to);

class Daily {
 public:
  Daily(Store& store, Clock& clock, ReplayPool& pool, ReplayBudget& budget, DailySettings settings);

  // Reads the secret, or makes and stores it when the database has none yet (instances that
  // start together keep the first one written). Throws StoreError.
  void open();
  // `guard` wraps a handler in the service's error reply.
  void install(http::Server& server,
               const std::function<http::Handler(void (Daily::*)(const http::Request&,
                                                                 http::Response&))>& guard);

  void overview(const http::Request& req, http::Response& res);
  void start(const http::Request& req, http::Response& res);
  void decide(const http::Request& req, http::Response& res);
  void board(const http::Request& req, http::Response& res);

  std::int64_t play_seed(const std::string& attempt_id) const {
    return daily_play_seed(secret_, attempt_id);
  }

  // The client's address as the service reads it (behind a trusted proxy, the forwarded one).
  void set_address_of(std::function<std::string(const http::Request&)> address_of) {
    address_of_ = std::move(address_of);
  }

 private:
  bool allowed(const std::string& key, double scale, double now);
  std::optional<DailyAttempt> attempt(const std::string& id);
  std::optional<DailyAttempt> attempt_of(std::int64_t player, std::int64_t day);
  // A day's board as it stood at its last reading: the order of every attempt (for a line's
  // place, found by a binary search rather than a count of the lines above it) and the top
  // lines. It is read again after a write of this instance, or once it is kBoardMaxAge old
  // (other instances write too); while one request reads it, the others take the one before.
  using Key = std::tuple<std::int64_t, std::int64_t, std::string>;  // standing, ended, id
  struct Standings {
    std::vector<Key> keys;
    QJsonArray lines;  // name, result, round, streak; the place is the position
  };
  std::shared_ptr<const Standings> standings(std::int64_t day);
  int place_of(const DailyAttempt& a);
  int streak_of(std::int64_t player, std::int64_t today);

  Store& store_;
  Clock& clock_;
  ReplayPool& pool_;
  ReplayBudget& budget_;
  DailySettings settings_;
  QByteArray secret_;
  struct Cached {
    std::uint64_t generation = ~std::uint64_t{0};
    double at = 0;
    std::shared_ptr<const Standings> standings;
    bool rebuilding = false;
  };
  std::mutex boards_mutex_;
  std::map<std::int64_t, Cached> boards_;
  // The matches of the attempts played here last, each after its `decided` decisions, so the
  // next decision needs no replay; another instance's decision in between makes it stale.
  struct Live {
    int decided;
    Match match;
  };
  static constexpr std::size_t kLiveMatches = 4096;
  std::optional<Match> take_live(const std::string& id, int decided);
  void put_live(const std::string& id, int decided, Match match);
  std::mutex live_mutex_;
  std::unordered_map<std::string, Live> live_;
  std::function<std::string(const http::Request&)> address_of_;
  std::mutex allowance_mutex_;
  std::unordered_map<std::string, double> full_at_;
};

// The end value of an open attempt: below it every finished line sorts.
inline constexpr std::int64_t kOpenEnd = 9000000000000000LL;

}  // namespace portal
