#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "glicko.h"
#include "options.h"
#include "rate_limiter.h"
#include "rating_policy.h"

class QSqlDatabase;

namespace portal {

// A prepared statement kept by its thread's connection and reused; this handle resets it when
// it goes out of scope, so no finished read keeps its snapshot (and the log) alive.
class Statement {
 public:
  explicit Statement(QSqlQuery& query) : query_(&query) {}
  Statement(Statement&& other) noexcept : query_(std::exchange(other.query_, nullptr)) {}
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement& operator=(Statement&&) = delete;
  ~Statement() {
    if (query_) query_->finish();
  }
  void addBindValue(const QVariant& value) { query_->addBindValue(value); }
  bool exec() { return query_->exec(); }
  bool next() { return query_->next(); }
  QVariant value(int index) const { return query_->value(index); }
  QSqlError lastError() const { return query_->lastError(); }
  void finish() { query_->finish(); }

 private:
  QSqlQuery* query_;
};

// A database failure; the HTTP layer answers it with a 500.
// Where a PostgreSQL connection goes: every connection of the store, its presence, the admin
// commands' and the benches' alike.
void aim_at_server(QSqlDatabase& db, const DatabaseConfig& config);

struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Player {
  std::int64_t id = 0;
  QString name;
  Standing standing;
};

// A validated match report, as it is stored.
struct Report {
  QString result;
  QString version;
  QString match_id;
  std::int64_t seed = 0;
  QString size;
  QString level;
  QString client;
  bool verified = false;  // its proof was played again and ends as reported
  QString fingerprint;    // SHA-256 of the fields above, to tell a retry from a conflict
  // The proof object as it came, empty without one. It is written out as compact JSON by the
  // writer, one report at a time, so the reports waiting for the store hold no copy of its text.
  QJsonObject proof;
  QString identity;            // what a verified match did (ProofIdentity); empty otherwise
  std::optional<int> colours;  // the map as the proof states it; unknown without one
  std::optional<bool> symmetry;
  QString replay_id;  // the link its decisions are watched by; empty for a report without them
};

struct ReportReply {
  enum class Kind { recorded, replayed, conflict, burst_limit, daily_limit };
  Kind kind = Kind::recorded;
  int rating_before = 0;
  int rating = 0;
  ReportStanding standing = ReportStanding::counted;  // whether it moved the rating, or why not
  QString replay_id;  // empty when the match has none, or its player hid it
};

enum class Allowance { granted, burst_spent, day_spent };

// The rating a computer level counts as; kept per client version so that a release with a
// stronger computer can be anchored anew without touching old reports.
struct Anchor {
  double rating;
  double deviation;
};
Anchor computer_anchor(const QString& version, const QString& level);

constexpr double kNewPlayerRating = 1000.0;

// All SQL of the portal. One code path serves SQLite and PostgreSQL; every value from outside
// travels as a bound parameter. Each thread gets its own connection on first use.
class Store {
 public:
  explicit Store(DatabaseConfig config, RatingPolicy policy = RatingPolicy::verified_only);
  ~Store();

  // Connects on the calling thread and brings the tables to the latest layout (saying so on
  // stderr when it had to). On failure `error` holds one line.
  bool open(QString& error);

  // Counts a name claim from `address` against its allowance; false when that is used up.
  bool take_claim(const std::string& address, double now, const LimitSettings& limits);

  // Creates a player; empty when any of the name's keys (see name_keys) is taken.
  std::optional<Player> create_player(const QString& name, const QStringList& keys,
                                      const QString& token_hash, std::int64_t now);
  std::optional<Player> player_by_token(const QString& token_hash);

  // Stored reply for (player, match_id), if any; `conflict` tells whether the body differs.
  std::optional<ReportReply> known_report(std::int64_t player, const Report& report);
  // Takes one report from the player's burst allowance and, unless `reports_per_day` is 0,
  // checks the daily one: before the report is judged, so a refused report costs it too.
  Allowance take_report_allowance(std::int64_t player, double now, const LimitSettings& limits);
  // Records and rates a report whose allowance was taken (a retry is answered as stored).
  ReportReply record_report(const Player& player, const Report& report, double now);

  // Players with at least one counted match, by rating; `active_only`: those with one on the
  // UTC day `since` falls in or later, with the counts of those days.
  QJsonArray leaderboard(std::int64_t since, bool active_only, int limit);
  // The player's newest matches since `since`: the counted ones, or with `everything` all.
  QJsonArray history(std::int64_t player, std::int64_t since, int limit, bool everything = false);

  // Whether the database answers a fresh connection within a second and has this build's
  // layout; when not, `reason` says why in a few words. SQLite's file is opened anew, only to
  // read, and never made: the connections already open keep working after the file is moved
  // or its folder shut, which is just what this must notice.
  bool ready(std::string& reason);

  // Finishes the writes in hand and stops the writer; later writes fail.
  void close();

  // Closes the calling thread's connection (threads that end close theirs by themselves).
  void release_thread_connection();

  // Bumped on every write, so cached leaderboards know they are stale.
  std::uint64_t generation() const;

 private:
  // The map of the day keeps its attempts in tables of its own, beside the reports it rates.
  friend class Daily;
  // So do the replays, over the rows of both.
  friend class Replays;
  QSqlDatabase connection();
  Statement prepare(QSqlDatabase& db, const QString& sql);
  void exec(Statement& query);
  void run_prepared(QSqlDatabase& db, const QString& sql);
  void sweep_claims(double now, const LimitSettings& limits);

  struct WriteJob {
    std::function<bool(QSqlDatabase&)> work;  // false: undo this job's changes, not an error
    std::exception_ptr error;
    std::promise<void> done;
  };
  // Runs `work` on the writer thread inside a transaction and returns once it is committed.
  void write(const std::function<bool(QSqlDatabase&)>& work);
  void writer_loop();
  void checkpoint_loop();
  void run_batch(const std::vector<WriteJob*>& batch);
  void run_transaction(const std::vector<WriteJob*>& jobs);
  bool record_in(QSqlDatabase& db, const Player& who, const Report& report, double now,
                 ReportReply& outcome);

  // Under the schema's lock at every start: the policy the counts follow is this instance's, or
  // they are counted again, or (on a PostgreSQL that other instances use under another policy)
  // the start is refused.
  void settle_policy(QSqlDatabase& db, bool fresh);
  void drop_presence();

  DatabaseConfig config_;
  RatingPolicy policy_;
  bool sqlite_ = true;
  // PostgreSQL: a connection of its own that holds a shared lock for as long as this instance
  // runs, so a later start can tell whether instances are running on the database.
  QString presence_;
  std::mutex queue_mutex_;
  std::condition_variable queue_cv_;
  std::condition_variable checkpoint_cv_;
  std::deque<WriteJob*> queue_;
  bool stopping_ = false;
  bool checkpoint_stopping_ = false;
  bool writer_running_ = false;
  std::vector<std::thread> writer_threads_;
  std::thread checkpoint_thread_;
  std::atomic<unsigned> claims_since_sweep_{0};
  // Set by the checkpoint thread when the log has grown: the writer finishes the checkpoint
  // between two batches, the one moment nothing is added to the log behind it.
  std::atomic<bool> fold_wanted_{false};
};

}  // namespace portal
