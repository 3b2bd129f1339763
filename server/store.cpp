#include "store.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <QFileInfo>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <thread>
#include <unordered_map>
#include <vector>

#include "schema.h"

namespace portal {

namespace {

std::atomic<std::uint64_t> g_generation{0};
std::atomic<int> g_connection_serial{0};
constexpr int kPostgresWriters = 8;
constexpr unsigned kClaimsPerSweep = 1000;

// The calling thread's connection name; its destructor closes the connection when the thread ends.
struct ThreadConnection {
  QString name;
  QSqlDatabase db;  // kept, since looking a connection up by name takes a global lock
  std::unordered_map<QString, QSqlQuery> prepared;
  ~ThreadConnection() { drop(); }
  void drop() {
    if (name.isEmpty()) return;
    prepared.clear();
    if (db.isValid()) db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
    name.clear();
  }
};
thread_local ThreadConnection t_connection;

int whole(double rating) {
  return static_cast<int>(std::lround(rating));
}

struct AnchorRow {
  const char* version;
  Anchor easy;
  Anchor medium;
  Anchor hard;
};

// Newest first; a version not listed is rated against the newest row.
constexpr AnchorRow kAnchors[] = {
    {"2.2", {850.0, 60.0}, {1150.0, 60.0}, {1450.0, 60.0}},
};

void run(QSqlDatabase& db, const char* sql) {
  QSqlQuery query(db);
  if (!query.exec(sql)) {
    throw StoreError(std::string(sql) + ": " + query.lastError().text().toStdString());
  }
}

}  // namespace

Anchor computer_anchor(const QString& version, const QString& level) {
  const AnchorRow* row = &kAnchors[0];
  for (const AnchorRow& candidate : kAnchors) {
    if (version == QLatin1String(candidate.version)) row = &candidate;
  }
  if (level == u"hard") return row->hard;
  if (level == u"medium") return row->medium;
  return row->easy;
}

Store::Store(DatabaseConfig config)
    : config_(std::move(config)), sqlite_(config_.driver == "QSQLITE") {}

Store::~Store() {
  close();
  release_thread_connection();
}

std::uint64_t Store::generation() const {
  return g_generation.load();
}

void Store::release_thread_connection() {
  t_connection.drop();
}

QSqlDatabase Store::connection() {
  if (!t_connection.name.isEmpty()) {
    if (t_connection.db.isOpen()) return t_connection.db;
    t_connection.drop();
  }
  const QString name = QStringLiteral("tarvel-portal-%1").arg(++g_connection_serial);
  QSqlDatabase db = QSqlDatabase::addDatabase(QString::fromStdString(config_.driver), name);
  t_connection.name = name;
  if (sqlite_) {
    db.setDatabaseName(QString::fromStdString(config_.path));
    db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=10000");
  } else {
    db.setHostName(QString::fromStdString(config_.host));
    db.setPort(config_.port);
    db.setUserName(QString::fromStdString(config_.user));
    db.setPassword(QString::fromStdString(config_.password));
    db.setDatabaseName(QString::fromStdString(config_.name));
    db.setConnectOptions("connect_timeout=5");
  }
  if (!db.open()) {
    QString why = db.lastError().text();
    if (!config_.password.empty()) why.replace(QString::fromStdString(config_.password), "***");
    db = QSqlDatabase();  // let go of it, or Qt warns that it is still in use
    t_connection.drop();
    throw StoreError(why.toStdString());
  }
  if (sqlite_) {
    QSqlQuery pragma(db);
    // WAL lets readers run beside the writer; NORMAL syncs at checkpoints, which keeps every
    // committed report across a crash of this process. Checkpoints (which sync the disk) run
    // on a thread of their own, not inside a commit.
    for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL",
                            "PRAGMA foreign_keys=ON", "PRAGMA wal_autocheckpoint=0"}) {
      // Processes that open a database together race to switch it to WAL, and SQLite turns a
      // loser away at once instead of waiting; it tries again a little later.
      for (int tries = 1; !pragma.exec(sql); ++tries) {
        const QSqlError why = pragma.lastError();
        const bool busy = why.nativeErrorCode() == "5" || why.nativeErrorCode() == "6" ||
                          why.text().contains("locked");
        if (!busy || tries >= 100) throw StoreError(why.text().toStdString());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
  }
  t_connection.db = db;
  return db;
}

Statement Store::prepare(QSqlDatabase& db, const QString& sql) {
  auto found = t_connection.prepared.find(sql);
  if (found == t_connection.prepared.end()) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
      throw StoreError("cannot prepare: " + query.lastError().text().toStdString());
    }
    found = t_connection.prepared.emplace(sql, std::move(query)).first;
  }
  return Statement(found->second);
}

void Store::exec(Statement& query) {
  if (!query.exec()) throw StoreError(query.lastError().text().toStdString());
}

void Store::run_prepared(QSqlDatabase& db, const QString& sql) {
  // PostgreSQL prepares no transaction control; SQLite saves the parse each time.
  if (!sqlite_) return run(db, sql.toUtf8().constData());
  Statement statement = prepare(db, sql);
  if (!statement.exec()) {
    throw StoreError(sql.toStdString() + ": " + statement.lastError().text().toStdString());
  }
}

namespace {

// SQLite's own check of every page, on a connection of its own that only reads, before the
// portal's settings touch the file. A damaged file would start and then fail every read; this
// way the host hears of it at once, and the file stays as it was for a restore or a closer look.
bool check_sqlite_file(const std::string& path, QString& error) {
  if (!QFileInfo::exists(QString::fromStdString(path))) return true;  // a new portal
  const QString name = QStringLiteral("tarvel-portal-check");
  bool healthy = false;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
    db.setDatabaseName(QString::fromStdString(path));
    db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=10000");
    if (!db.open()) {
      error = db.lastError().text();
    } else {
      QSqlQuery check(db);
      QStringList problems;
      if (!check.exec("PRAGMA quick_check")) {
        problems << check.lastError().text();
      } else {
        while (check.next()) {
          const QString line = check.value(0).toString();
          if (line != u"ok") problems << line;
        }
      }
      check.finish();
      healthy = problems.isEmpty();
      if (!healthy) {
        error = "the file is damaged (" + problems.first().simplified() +
                (problems.size() > 1 ? QString(" and %1 more").arg(problems.size() - 1) : "") +
                "); restore it from a backup";
      }
      db.close();
    }
  }
  QSqlDatabase::removeDatabase(name);
  return healthy;
}

// Whether the disk under the SQLite file is close to full: less room than a margin plus twice
// the log. The log only gives its room back when a checkpoint has copied it into the file, and
// the copy needs room of its own; left to the checkpoint thread, a log that grew into the last
// free space keeps it, and a freed corner is eaten again by the log within a few writes.
bool disk_is_tight(const std::string& path) {
  struct statvfs disk {};
  const std::string folder = QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
  if (statvfs(folder.c_str(), &disk) != 0) return false;
  const double free = static_cast<double>(disk.f_bavail) * static_cast<double>(disk.f_frsize);
  struct stat log {};
  const double log_size = ::stat((path + "-wal").c_str(), &log) == 0 ? log.st_size : 0.0;
  return free < 64.0 * 1024 * 1024 + 2 * log_size;
}

}  // namespace

bool Store::open(QString& error) {
  if (sqlite_ && !check_sqlite_file(config_.path, error)) return false;
  try {
    QSqlDatabase db = connection();
    const SchemaOutcome schema = upgrade_schema(db, sqlite_, std::time(nullptr));
    // A normal start says nothing here; only a new or changed layout is worth a line.
    if (schema.found == 0) {
      std::fprintf(stderr, "tarvel-portal: made the database's tables (schema version %d)\n",
                   schema.now);
    } else if (schema.found != schema.now) {
      std::fprintf(stderr, "tarvel-portal: upgraded the database from schema version %d to %d\n",
                   schema.found, schema.now);
    }
    writer_running_ = true;
    // SQLite has one writer at a time anyway, so one thread batches everything. PostgreSQL
    // runs transactions side by side and merges their disk flushes itself; there each writer
    // takes one job at a time, so a transaction never holds two players' rows and two writers
    // cannot deadlock.
    const int writers = sqlite_ ? 1 : kPostgresWriters;
    for (int i = 0; i < writers; ++i) writer_threads_.emplace_back([this] { writer_loop(); });
    if (sqlite_) checkpoint_thread_ = std::thread([this] { checkpoint_loop(); });
    return true;
  } catch (const StoreError& e) {
    error = QString::fromStdString(e.what()).simplified();
    if (!config_.password.empty()) error.replace(QString::fromStdString(config_.password), "***");
    return false;
  }
}

std::optional<Player> Store::create_player(const QString& name, const QString& key,
                                           const QString& token_hash, std::int64_t now) {
  std::optional<Player> created;
  write([&](QSqlDatabase& db) {
    created.reset();
    Statement taken = prepare(db, "SELECT id FROM players WHERE name_key = ?");
    taken.addBindValue(key);
    exec(taken);
    if (taken.next()) return false;
    taken.finish();
    Player player;
    player.name = name;
    player.standing = Standing{kNewPlayerRating, 350.0, 0.06};
    Statement insert =
        prepare(db,
                "INSERT INTO players (name, name_key, token_hash, rating, deviation,"
                " volatility, created_at) VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING id");
    insert.addBindValue(name);
    insert.addBindValue(key);
    insert.addBindValue(token_hash);
    insert.addBindValue(player.standing.rating);
    insert.addBindValue(player.standing.deviation);
    insert.addBindValue(player.standing.volatility);
    insert.addBindValue(static_cast<qint64>(now));
    if (!insert.exec()) {
      // Another instance on the same PostgreSQL took the name between our check and insert.
      const QString why = insert.lastError().text();
      if (why.contains("unique", Qt::CaseInsensitive) ||
          why.contains("duplicate", Qt::CaseInsensitive)) {
        return false;
      }
      throw StoreError(why.toStdString());
    }
    if (!insert.next()) throw StoreError("insert returned no id");
    player.id = insert.value(0).toLongLong();
    created = player;
    return true;
  });
  return created;
}

bool Store::take_claim(const std::string& address, double now, const LimitSettings& limits) {
  if (limits.claims_per_window <= 0) return true;
  const QString key = QString::fromStdString(address);
  bool allowed = false;
  write([&](QSqlDatabase& db) {
    allowed = false;
    // The row is made first if need be, so that its lock orders the claims of several instances
    // even from an address none of them has seen. A sweep on another instance may delete a
    // stale row between the two statements; then it is made again.
    Statement make = prepare(db,
                             "INSERT INTO claim_windows (address, times, last_at) VALUES (?, '', 0)"
                             " ON CONFLICT (address) DO NOTHING");
    Statement read = prepare(db, QString("SELECT times FROM claim_windows WHERE address = ?") +
                                     (sqlite_ ? "" : " FOR UPDATE"));
    bool found = false;
    for (int attempt = 0; attempt < 3 && !found; ++attempt) {
      make.addBindValue(key);
      exec(make);
      make.finish();
      read.addBindValue(key);
      exec(read);
      found = read.next();
    }
    if (!found) throw StoreError("the claim window of an address keeps vanishing");
    std::vector<double> times;
    for (const QString& part : read.value(0).toString().split(' ', Qt::SkipEmptyParts)) {
      bool ok = false;
      const double at = part.toDouble(&ok);
      if (ok) times.push_back(at);
    }
    read.finish();
    if (!portal::take_claim(times, now, limits)) return false;
    QStringList parts;
    for (double at : times) parts << QString::number(at, 'g', 17);
    Statement update =
        prepare(db, "UPDATE claim_windows SET times = ?, last_at = ? WHERE address = ?");
    update.addBindValue(parts.join(' '));
    update.addBindValue(now);
    update.addBindValue(key);
    exec(update);
    allowed = true;
    return true;
  });
  if (++claims_since_sweep_ % kClaimsPerSweep == 0) sweep_claims(now, limits);
  return allowed;
}

// Addresses whose every claim has left the window are forgotten now and then, so a flood of
// addresses cannot grow the table without end.
void Store::sweep_claims(double now, const LimitSettings& limits) {
  try {
    write([&](QSqlDatabase& db) {
      Statement sweep = prepare(db, "DELETE FROM claim_windows WHERE last_at <= ?");
      sweep.addBindValue(now - limits.claim_window);
      exec(sweep);
      return true;
    });
  } catch (const StoreError&) {
    // Two instances sweeping at once may deadlock each other; the next sweep catches up.
  }
}

std::optional<Player> Store::player_by_token(const QString& token_hash) {
  QSqlDatabase db = connection();
  Statement query = prepare(
      db, "SELECT id, name, rating, deviation, volatility FROM players WHERE token_hash = ?");
  query.addBindValue(token_hash);
  exec(query);
  if (!query.next()) return std::nullopt;
  Player player;
  player.id = query.value(0).toLongLong();
  player.name = query.value(1).toString();
  player.standing = {query.value(2).toDouble(), query.value(3).toDouble(),
                     query.value(4).toDouble()};
  return player;
}

namespace {

std::optional<ReportReply> stored_reply(Statement& query, const Report& report) {
  if (!query.next()) return std::nullopt;
  ReportReply reply;
  reply.kind = query.value(0).toString() == report.fingerprint ? ReportReply::Kind::replayed
                                                               : ReportReply::Kind::conflict;
  reply.rating_before = query.value(1).toInt();
  reply.rating = query.value(2).toInt();
  return reply;
}

}  // namespace

std::optional<ReportReply> Store::known_report(std::int64_t player, const Report& report) {
  QSqlDatabase db = connection();
  Statement query = prepare(db,
                            "SELECT fingerprint, rating_before, rating_after FROM matches"
                            " WHERE player_id = ? AND match_id = ?");
  query.addBindValue(static_cast<qint64>(player));
  query.addBindValue(report.match_id);
  exec(query);
  return stored_reply(query, report);
}

Allowance Store::take_report_allowance(std::int64_t player, double now,
                                       const LimitSettings& limits) {
  Allowance outcome = Allowance::granted;
  write([&](QSqlDatabase& db) {
    outcome = Allowance::granted;
    // The row lock orders the allowance of one player across instances on PostgreSQL; SQLite's
    // write lock already covers the whole database.
    Statement current = prepare(db, QString("SELECT burst_full_at FROM players WHERE id = ?") +
                                        (sqlite_ ? "" : " FOR UPDATE"));
    current.addBindValue(static_cast<qint64>(player));
    exec(current);
    if (!current.next()) throw StoreError("player vanished");
    // Empty before a player's first report: 0, long past, so the burst is whole.
    double burst_full_at = current.value(0).toDouble();
    current.finish();
    if (!take_report(burst_full_at, now, limits)) {
      outcome = Allowance::burst_spent;
      return false;
    }
    // Counting stops at the allowance, so the check costs the same however much a player plays.
    const int daily_limit = limits.reports_per_day;
    if (daily_limit > 0) {
      const std::int64_t second = std::llround(std::floor(now));
      Statement today = prepare(db,
                                "SELECT COUNT(*) FROM (SELECT 1 FROM matches WHERE player_id = ?"
                                " AND played_at > ? LIMIT ?) AS recent");
      today.addBindValue(static_cast<qint64>(player));
      today.addBindValue(static_cast<qint64>(second - 86400));
      today.addBindValue(daily_limit);
      exec(today);
      if (today.next() && today.value(0).toLongLong() >= daily_limit) {
        outcome = Allowance::day_spent;
        return false;
      }
      today.finish();
    }
    Statement update = prepare(db, "UPDATE players SET burst_full_at = ? WHERE id = ?");
    update.addBindValue(burst_full_at);
    update.addBindValue(static_cast<qint64>(player));
    exec(update);
    return true;
  });
  return outcome;
}

ReportReply Store::record_report(const Player& who, const Report& report, double now) {
  ReportReply outcome;
  write([&](QSqlDatabase& db) { return record_in(db, who, report, now, outcome); });
  return outcome;
}

bool Store::record_in(QSqlDatabase& db, const Player& who, const Report& report, double now,
                      ReportReply& outcome) {
  // The row lock orders reports of one player from several instances on PostgreSQL; SQLite's
  // write lock already covers the whole database.
  Statement current = prepare(db, QString("SELECT rating, deviation, volatility"
                                          " FROM players WHERE id = ?") +
                                      (sqlite_ ? "" : " FOR UPDATE"));
  current.addBindValue(static_cast<qint64>(who.id));
  exec(current);
  if (!current.next()) throw StoreError("player vanished");
  const Standing before{current.value(0).toDouble(), current.value(1).toDouble(),
                        current.value(2).toDouble()};
  current.finish();

  Statement known = prepare(db,
                            "SELECT fingerprint, rating_before, rating_after FROM matches"
                            " WHERE player_id = ? AND match_id = ?");
  known.addBindValue(static_cast<qint64>(who.id));
  known.addBindValue(report.match_id);
  exec(known);
  if (auto reply = stored_reply(known, report)) {
    outcome = *reply;  // the same report, stored while this one was judged
    return false;
  }
  known.finish();
  const std::int64_t second = std::llround(std::floor(now));

  Statement seen = prepare(db,
                           "SELECT 1 FROM matches WHERE player_id = ? AND seed = ? AND size = ?"
                           " AND level = ? LIMIT 1");
  seen.addBindValue(static_cast<qint64>(who.id));
  seen.addBindValue(static_cast<qint64>(report.seed));
  seen.addBindValue(report.size);
  seen.addBindValue(report.level);
  exec(seen);
  const bool rated = !seen.next();
  seen.finish();

  Standing after = before;
  if (rated) {
    const Anchor anchor = computer_anchor(report.version, report.level);
    const Outcome game{anchor.rating, anchor.deviation, report.result == u"win" ? 1.0 : 0.0};
    after = glicko2_update(before, std::span(&game, 1));
  }

  Statement insert =
      prepare(db,
              "INSERT INTO matches (player_id, match_id, fingerprint, result, level,"
              " size, seed, version, client, rated, rating_before, rating_after,"
              " played_at, verified) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
              " RETURNING id");
  insert.addBindValue(static_cast<qint64>(who.id));
  insert.addBindValue(report.match_id);
  insert.addBindValue(report.fingerprint);
  insert.addBindValue(report.result);
  insert.addBindValue(report.level);
  insert.addBindValue(report.size);
  insert.addBindValue(static_cast<qint64>(report.seed));
  insert.addBindValue(report.version);
  insert.addBindValue(report.client);
  insert.addBindValue(rated ? 1 : 0);
  insert.addBindValue(whole(before.rating));
  insert.addBindValue(whole(after.rating));
  insert.addBindValue(static_cast<qint64>(second));
  insert.addBindValue(report.verified ? 1 : 0);
  exec(insert);
  insert.finish();

  // The boards' counts move in the same transaction as the match they count.
  const bool win = report.result == u"win";
  const int counted[6] = {report.level == u"easy" && win,   report.level == u"easy" && !win,
                          report.level == u"medium" && win, report.level == u"medium" && !win,
                          report.level == u"hard" && win,   report.level == u"hard" && !win};
  const bool proved = win && report.verified;
  const int verified[3] = {report.level == u"easy" && proved, report.level == u"medium" && proved,
                           report.level == u"hard" && proved};
  Statement update = prepare(db,
                             "UPDATE players SET rating = ?, deviation = ?, volatility = ?,"
                             " wins_easy = wins_easy + ?,"
                             " losses_easy = losses_easy + ?, wins_medium = wins_medium + ?,"
                             " losses_medium = losses_medium + ?, wins_hard = wins_hard + ?,"
                             " losses_hard = losses_hard + ?,"
                             " verified_wins_easy = verified_wins_easy + ?,"
                             " verified_wins_medium = verified_wins_medium + ?,"
                             " verified_wins_hard = verified_wins_hard + ? WHERE id = ?");
  update.addBindValue(after.rating);
  update.addBindValue(after.deviation);
  update.addBindValue(after.volatility);
  for (int count : counted) update.addBindValue(count);
  for (int count : verified) update.addBindValue(count);
  update.addBindValue(static_cast<qint64>(who.id));
  exec(update);
  update.finish();
  Statement day = prepare(db,
                          "INSERT INTO player_days (player_id, day, wins_easy, losses_easy,"
                          " wins_medium, losses_medium, wins_hard, losses_hard,"
                          " verified_wins_easy, verified_wins_medium, verified_wins_hard)"
                          " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                          " ON CONFLICT (player_id, day) DO UPDATE"
                          " SET wins_easy = player_days.wins_easy + excluded.wins_easy,"
                          " losses_easy = player_days.losses_easy + excluded.losses_easy,"
                          " wins_medium = player_days.wins_medium + excluded.wins_medium,"
                          " losses_medium = player_days.losses_medium + excluded.losses_medium,"
                          " wins_hard = player_days.wins_hard + excluded.wins_hard,"
                          " losses_hard = player_days.losses_hard + excluded.losses_hard,"
                          " verified_wins_easy = player_days.verified_wins_easy"
                          " + excluded.verified_wins_easy,"
                          " verified_wins_medium = player_days.verified_wins_medium"
                          " + excluded.verified_wins_medium,"
                          " verified_wins_hard = player_days.verified_wins_hard"
                          " + excluded.verified_wins_hard");
  day.addBindValue(static_cast<qint64>(who.id));
  day.addBindValue(static_cast<qint64>(second / 86400));
  for (int count : counted) day.addBindValue(count);
  for (int count : verified) day.addBindValue(count);
  exec(day);
  outcome = {ReportReply::Kind::recorded, whole(before.rating), whole(after.rating)};
  return true;
}

void Store::write(const std::function<bool(QSqlDatabase&)>& work) {
  WriteJob job{work, nullptr, {}};
  std::future<void> done = job.done.get_future();
  {
    std::lock_guard lock(queue_mutex_);
    if (!writer_running_) throw StoreError("the store is closed");
    queue_.push_back(&job);
  }
  queue_cv_.notify_one();
  done.wait();
  if (job.error) std::rethrow_exception(job.error);
}

// A writer takes the jobs that are waiting into one transaction: a commit is the expensive
// part, and a batch pays for it once. Each job runs inside its own savepoint, so a
// job that fails or declines leaves the others' work alone; nobody hears back before the
// commit has succeeded.
void Store::writer_loop() {
  for (;;) {
    std::vector<WriteJob*> batch;
    {
      std::unique_lock lock(queue_mutex_);
      queue_cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) break;
      const size_t most = sqlite_ ? 256 : 1;
      while (!queue_.empty() && batch.size() < most) {
        batch.push_back(queue_.front());
        queue_.pop_front();
      }
    }
    run_batch(batch);
    // On a nearly full disk every batch is folded back into the file at once, so the log
    // never holds more than one batch and writes go on in whatever room is left.
    if (sqlite_ && disk_is_tight(config_.path)) {
      try {
        QSqlDatabase db = connection();
        QSqlQuery(db).exec("PRAGMA wal_checkpoint(TRUNCATE)");
      } catch (const StoreError&) {
        // No connection now; the next batch tries again.
      }
    }
    for (WriteJob* job : batch) job->done.set_value();
    // The log only starts over from its beginning once a checkpoint has copied all of it, and
    // under endless load the checkpoint thread never catches up with a writer that keeps adding
    // to it: the log then grows by gigabytes and every write touches fresh pages. Between two
    // batches nothing is added, so a passive checkpoint here copies what the checkpoint thread
    // left (a moment's writes) and the next commit writes the log from its start again. The
    // replies have gone out already; only the next batch waits.
    if (sqlite_ && fold_wanted_.exchange(false)) {
      try {
        QSqlDatabase db = connection();
        QSqlQuery(db).exec("PRAGMA wal_checkpoint(PASSIVE)");
      } catch (const StoreError&) {
        // No connection now; the checkpoint thread asks again.
      }
    }
  }
  release_thread_connection();
}

void Store::run_batch(const std::vector<WriteJob*>& batch) {
  try {
    run_transaction(batch);
  } catch (...) {
    release_thread_connection();  // the next try connects anew
    if (batch.size() == 1) {
      batch.front()->error = std::current_exception();
      return;
    }
    // The batch as a whole failed (a lost connection, a deadlock with another instance): try
    // each job alone so one bad moment fails as few requests as possible.
    for (WriteJob* job : batch) {
      try {
        run_transaction({job});
      } catch (...) {
        release_thread_connection();
        job->error = std::current_exception();
      }
    }
  }
}

void Store::run_transaction(const std::vector<WriteJob*>& jobs) {
  QSqlDatabase db = connection();
  run_prepared(db, sqlite_ ? "BEGIN IMMEDIATE" : "BEGIN");
  try {
    for (WriteJob* job : jobs) {
      job->error = nullptr;
      run_prepared(db, "SAVEPOINT job");
      bool keep = false;
      try {
        keep = job->work(db);
      } catch (...) {
        job->error = std::current_exception();
      }
      if (!keep) run_prepared(db, "ROLLBACK TO SAVEPOINT job");
      run_prepared(db, "RELEASE SAVEPOINT job");
    }
    run_prepared(db, "COMMIT");
  } catch (...) {
    QSqlQuery(db).exec("ROLLBACK");
    throw;
  }
  ++g_generation;
}

void Store::close() {
  {
    std::lock_guard lock(queue_mutex_);
    if (!writer_running_) return;
    stopping_ = true;
    writer_running_ = false;
  }
  queue_cv_.notify_all();
  for (std::thread& writer : writer_threads_) writer.join();
  writer_threads_.clear();
  {
    std::lock_guard lock(queue_mutex_);
    checkpoint_stopping_ = true;
  }
  checkpoint_cv_.notify_all();
  if (checkpoint_thread_.joinable()) checkpoint_thread_.join();
}

// Copies the write-ahead log back into the database file several times a second, off the
// commit path: a page rewritten many times in between is copied once, and the disk sync that
// ends a checkpoint does not stall the writer. A passive checkpoint never waits for anyone, but
// the log only starts over from its beginning when all of it has been copied, which a writer
// that never pauses never lets happen; so once the log holds more than a few megabytes the
// writer is asked to copy the rest itself between two batches. When the portal falls quiet the
// log is folded back and cut to nothing. Should readers still keep the log from starting over
// and it grows past a gigabyte, a restarting checkpoint holds the writer back for a moment.
void Store::checkpoint_loop() {
  using Clock = std::chrono::steady_clock;
  constexpr qint64 kFoldFrames = 16384;      // 64 MiB of 4 KiB pages
  constexpr qint64 kRestartFrames = 262144;  // a gigabyte of 4 KiB pages
  constexpr auto kQuiet = std::chrono::milliseconds(2000);
  qint64 last_frames = -1;
  Clock::time_point changed_at = Clock::now();
  qint64 restarted_at = -1;
  for (;;) {
    {
      std::unique_lock lock(queue_mutex_);
      checkpoint_cv_.wait_for(lock, std::chrono::milliseconds(250),
                              [&] { return checkpoint_stopping_; });
      if (checkpoint_stopping_) break;
    }
    try {
      QSqlDatabase db = connection();
      QSqlQuery passive(db);
      if (!passive.exec("PRAGMA wal_checkpoint(PASSIVE)") || !passive.next()) continue;
      const qint64 frames = passive.value(1).toLongLong();
      passive.finish();
      const Clock::time_point now = Clock::now();
      if (frames != last_frames) changed_at = now;
      last_frames = frames;
      const bool quiet = now - changed_at >= kQuiet;  // nothing written for a while
      if (frames > 0 && quiet) {
        QSqlQuery(db).exec("PRAGMA wal_checkpoint(TRUNCATE)");
        last_frames = -1;
      } else if (frames > kRestartFrames && frames != restarted_at) {
        QSqlQuery(db).exec("PRAGMA wal_checkpoint(RESTART)");
        restarted_at = frames;
      } else if (frames > kFoldFrames) {
        // A second pass copies what was written during the first, so the writer is left
        // with less to copy.
        QSqlQuery(db).exec("PRAGMA wal_checkpoint(PASSIVE)");
        fold_wanted_ = true;
      }
    } catch (const StoreError&) {
      // The next round tries again; the log only grows meanwhile.
    }
  }
  try {
    QSqlDatabase db = connection();
    QSqlQuery(db).exec("PRAGMA wal_checkpoint(TRUNCATE)");
  } catch (const StoreError&) {
  }
  release_thread_connection();
}

QJsonArray Store::leaderboard(std::int64_t since, bool active_only, int limit) {
  QSqlDatabase db = connection();
  // Both boards walk the players by rating and stop at `limit`. The week is counted in whole UTC
  // days: the day `since` falls in and every one after it, today included.
  static const QString all =
      "SELECT name, rating, wins_easy, losses_easy, wins_medium, losses_medium, wins_hard,"
      " losses_hard, verified_wins_easy, verified_wins_medium, verified_wins_hard"
      " FROM players ORDER BY rating DESC, name_key ASC, id ASC LIMIT ?";
  static const QString week =
      "WITH top AS (SELECT p.id, p.name, p.rating, p.name_key FROM players p WHERE EXISTS"
      " (SELECT 1 FROM player_days d WHERE d.player_id = p.id AND d.day >= ?)"
      " ORDER BY p.rating DESC, p.name_key ASC, p.id ASC LIMIT ?)"
      " SELECT top.name, top.rating, SUM(d.wins_easy), SUM(d.losses_easy), SUM(d.wins_medium),"
      " SUM(d.losses_medium), SUM(d.wins_hard), SUM(d.losses_hard), SUM(d.verified_wins_easy),"
      " SUM(d.verified_wins_medium), SUM(d.verified_wins_hard) FROM top"
      " JOIN player_days d ON d.player_id = top.id AND d.day >= ?"
      " GROUP BY top.id, top.name, top.rating, top.name_key"
      " ORDER BY top.rating DESC, top.name_key ASC, top.id ASC";
  const qint64 first_day = since < 0 ? since / 86400 - (since % 86400 != 0 ? 1 : 0) : since / 86400;
  Statement query = prepare(db, active_only ? week : all);
  if (active_only) query.addBindValue(first_day);
  query.addBindValue(limit);
  if (active_only) query.addBindValue(first_day);
  exec(query);
  QJsonArray players;
  while (query.next()) {
    QJsonObject row;
    row["name"] = query.value(0).toString();
    row["rating"] = whole(query.value(1).toDouble());
    row["wins_easy"] = query.value(2).toInt();
    row["losses_easy"] = query.value(3).toInt();
    row["wins_medium"] = query.value(4).toInt();
    row["losses_medium"] = query.value(5).toInt();
    row["wins_hard"] = query.value(6).toInt();
    row["losses_hard"] = query.value(7).toInt();
    row["verified_wins_easy"] = query.value(8).toInt();
    row["verified_wins_medium"] = query.value(9).toInt();
    row["verified_wins_hard"] = query.value(10).toInt();
    players.append(row);
  }
  return players;
}

QJsonArray Store::history(std::int64_t player, std::int64_t since, int limit) {
  QSqlDatabase db = connection();
  // The newest `limit` matches, handed back oldest first for the curve.
  Statement query =
      prepare(db,
              "SELECT result, level, size, seed, rated, rating_before, rating_after,"
              " played_at, verified FROM matches WHERE player_id = ? AND played_at >= ?"
              " ORDER BY played_at DESC, id DESC LIMIT ?");
  query.addBindValue(static_cast<qint64>(player));
  query.addBindValue(static_cast<qint64>(since));
  query.addBindValue(limit);
  exec(query);
  std::vector<QJsonObject> rows;
  while (query.next()) {
    QJsonObject row;
    row["result"] = query.value(0).toString();
    row["level"] = query.value(1).toString();
    row["size"] = query.value(2).toString();
    row["seed"] = QString::number(query.value(3).toLongLong());
    row["rated"] = query.value(4).toInt() != 0;
    row["rating_before"] = query.value(5).toInt();
    row["rating"] = query.value(6).toInt();
    row["at"] = query.value(7).toLongLong();
    row["verified"] = query.value(8).toInt() != 0;
    rows.push_back(row);
  }
  QJsonArray matches;
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) matches.append(*it);
  return matches;
}

}  // namespace portal
