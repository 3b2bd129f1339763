#include "store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QFileInfo>
#include <QJsonDocument>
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
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#include "schema.h"

namespace portal {

void aim_at_server(QSqlDatabase& db, const DatabaseConfig& config) {
  db.setHostName(QString::fromStdString(config.host));
  db.setPort(config.port);
  db.setUserName(QString::fromStdString(config.user));
  db.setPassword(QString::fromStdString(config.password));
  db.setDatabaseName(QString::fromStdString(config.name));
  db.setConnectOptions("connect_timeout=5");
}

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

Store::Store(DatabaseConfig config, RatingPolicy policy)
    : config_(std::move(config)), policy_(policy), sqlite_(config_.driver == "QSQLITE") {}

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
    aim_at_server(db, config_);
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

// Whether the portal may write where SQLite has to: the file itself, the -wal and -shm files
// beside it, and the folder, where SQLite makes those. A file the portal cannot write opens
// without a word and then fails every write, and a folder it cannot write fails the first
// read; either way the host is told which one and why, by trying it, which is the only test
// that holds for owners, modes, read-only mounts and whatever else the system has.
bool check_sqlite_writable(const std::string& path, QString& error) {
  const QFileInfo info(QString::fromStdString(path));
  const std::string folder = info.absolutePath().toStdString();
  const auto says = [](int code) { return QString::fromLocal8Bit(std::strerror(code)); };
  for (const std::string& file : {path, path + "-wal", path + "-shm"}) {
    struct stat seen {};
    if (::stat(file.c_str(), &seen) != 0) continue;
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      error = QString(
                  "the database cannot be written: %1 is not writable for this user (%2); "
                  "make it writable for the user the portal runs as")
                  .arg(QString::fromStdString(file), says(errno));
      return false;
    }
    ::close(fd);
  }
  const std::string probe = folder + "/.tarvel-portal-write-check-" + std::to_string(::getpid());
  const int fd = ::open(probe.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = QString(
                "the database cannot be written: no file can be made in the folder %1 "
                "(%2), where SQLite keeps the database's -wal and -shm files; make the "
                "folder writable for the user the portal runs as")
                .arg(QString::fromStdString(folder), says(errno));
    return false;
  }
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

// SQLite's own check of every page, on a connection of its own that only reads, before the
// portal's settings touch the file. A damaged file would start and then fail every read; this
// way the host hears of it at once, and the file stays as it was for a restore or a closer look.
// Only a check that finds damage, or SQLite telling it is no database, says "damaged": a file
// that merely cannot be read is the system's doing, and restoring a backup over it would lose
// good data.
bool check_sqlite_file(const std::string& path, QString& error) {
  if (!QFileInfo::exists(QString::fromStdString(path))) return true;  // a new portal
  const QString name = QStringLiteral("tarvel-portal-check");
  bool healthy = false;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
    db.setDatabaseName(QString::fromStdString(path));
    db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=10000");
    const auto damage = [](const QSqlError& why) {
      const int code = why.nativeErrorCode().toInt() & 0xff;
      return code == 11 || code == 26;  // SQLITE_CORRUPT, SQLITE_NOTADB
    };
    const auto damaged = [&error](const QString& first, qsizetype more) {
      error = "the file is damaged (" + first.simplified() +
              (more > 0 ? QString(" and %1 more").arg(more) : "") + "); restore it from a backup";
    };
    if (!db.open()) {
      if (damage(db.lastError())) {
        damaged(db.lastError().text(), 0);
      } else {
        error = "the file cannot be read: " + db.lastError().text();
      }
    } else {
      QSqlQuery check(db);
      QStringList problems;
      if (!check.exec("PRAGMA quick_check")) {
        if (damage(check.lastError())) {
          damaged(check.lastError().text(), 0);
        } else {
          error = "the file cannot be read: " + check.lastError().text();
        }
      } else {
        while (check.next()) {
          const QString line = check.value(0).toString();
          if (line != u"ok") problems << line;
        }
        healthy = problems.isEmpty();
        if (!healthy) damaged(problems.first(), problems.size() - 1);
      }
      check.finish();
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

namespace {

// The shared lock every running instance holds on PostgreSQL, as one advisory key.
constexpr qint64 kPresenceKey = 7461726576658;

QString presence_lock_holders_sql() {
  return QString(
             "SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND granted"
             " AND classid = %1 AND objid = %2 AND objsubid = 1"
             " AND database = (SELECT oid FROM pg_database WHERE datname = current_database())")
      .arg(kPresenceKey >> 32)
      .arg(kPresenceKey & 0xffffffff);
}

}  // namespace

void Store::settle_policy(QSqlDatabase& db, bool fresh) {
  const std::optional<RatingPolicy> recorded = recorded_policy(db);
  if (recorded != policy_) {
    if (!sqlite_ && recorded) {
      QSqlQuery holders(db);
      if (!holders.exec(presence_lock_holders_sql()) || !holders.next()) {
        throw StoreError("cannot see the other instances: " +
                         holders.lastError().text().toStdString());
      }
      if (holders.value(0).toLongLong() > 0) {
        throw StoreError(std::string("its counts follow the policy ") + policy_option(*recorded) +
                         " of the instances running on it, and this one was started with " +
                         policy_option(policy_) +
                         "; start it as they run, or stop them all to change the policy");
      }
    }
    recount(db, policy_);
    if (!fresh) {
      std::fprintf(stderr, "tarvel-portal: counted every rating again under the policy %s\n",
                   policy_option(policy_));
    }
  }
  if (sqlite_) return;
  // Taken before the schema's lock is let go, so the next instance to start sees this one.
  presence_ = QStringLiteral("tarvel-portal-presence-%1").arg(++g_connection_serial);
  QSqlDatabase presence = QSqlDatabase::addDatabase("QPSQL", presence_);
  aim_at_server(presence, config_);
  QString why;
  if (!presence.open()) {
    why = presence.lastError().text();
  } else {
    QSqlQuery lock(presence);
    if (!lock.exec(QString("SELECT pg_advisory_lock_shared(%1)").arg(kPresenceKey))) {
      why = lock.lastError().text();
    }
  }
  presence = QSqlDatabase();
  if (!why.isEmpty()) {
    drop_presence();
    throw StoreError("cannot keep a connection for this instance: " + why.toStdString());
  }
}

void Store::drop_presence() {
  if (presence_.isEmpty()) return;
  {
    QSqlDatabase presence = QSqlDatabase::database(presence_, false);
    if (presence.isValid()) presence.close();
  }
  QSqlDatabase::removeDatabase(presence_);
  presence_.clear();
}

namespace {

struct Probe {
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  bool ready = false;
  std::string reason;
};

void probe_database(const DatabaseConfig& config, Probe& probe, std::atomic<bool>& probing) {
  const bool sqlite = config.driver == "QSQLITE";
  const QString name = QStringLiteral("tarvel-portal-ready-%1").arg(++g_connection_serial);
  bool ready = false;
  std::string reason;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QString::fromStdString(config.driver), name);
    if (sqlite) {
      db.setDatabaseName(QString::fromStdString(config.path));
      db.setConnectOptions("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=1000");
    } else {
      aim_at_server(db, config);
      db.setConnectOptions("connect_timeout=1");
    }
    if (!sqlite || QFileInfo::exists(QString::fromStdString(config.path))) db.open();
    if (!db.isOpen()) {
      QString why = sqlite && !QFileInfo::exists(QString::fromStdString(config.path))
                        ? QStringLiteral("no such file")
                        : db.lastError().text().simplified();
      if (!config.password.empty()) why.replace(QString::fromStdString(config.password), "***");
      reason = "database unreachable: " + why.toStdString();
    } else {
      QSqlQuery version(db);
      if (!sqlite) version.exec("SET statement_timeout = 1000");
      if (!version.exec("SELECT MAX(version) FROM schema_version") || !version.next()) {
        reason = "database unreadable: " + version.lastError().text().simplified().toStdString();
      } else if (const int found = version.value(0).toInt(); found != latest_schema_version()) {
        reason = "schema version " + std::to_string(found) + ", this build needs " +
                 std::to_string(latest_schema_version());
      } else {
        ready = true;
      }
      version.finish();
      db.close();
    }
  }
  QSqlDatabase::removeDatabase(name);
  {
    std::lock_guard lock(probe.mutex);
    // Free for the next check before this one is answered, so a check right after it probes.
    probing = false;
    probe.ready = ready;
    probe.reason = reason;
    probe.done = true;
  }
  probe.done_cv.notify_all();
}

}  // namespace

bool Store::ready(std::string& reason) {
  static std::atomic<bool> probing{false};
  // One probe at a time: a database that hangs must not gather a thread per check.
  if (probing.exchange(true)) {
    reason = "database did not answer within 1 s";
    return false;
  }
  auto probe = std::make_shared<Probe>();
  std::thread([config = config_, probe] { probe_database(config, *probe, probing); }).detach();
  std::unique_lock lock(probe->mutex);
  if (!probe->done_cv.wait_for(lock, std::chrono::seconds(1), [&] { return probe->done; })) {
    reason = "database did not answer within 1 s";
    return false;
  }
  reason = probe->reason;
  return probe->ready;
}

bool Store::open(QString& error) {
  if (sqlite_ &&
      (!check_sqlite_writable(config_.path, error) || !check_sqlite_file(config_.path, error))) {
    return false;
  }
  try {
    QSqlDatabase db = connection();
    const SchemaOutcome schema =
        upgrade_schema(db, sqlite_, std::time(nullptr),
                       [&](QSqlDatabase& locked, int found) { settle_policy(locked, found == 0); });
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
    drop_presence();
    error = QString::fromStdString(e.what()).simplified();
    if (!config_.password.empty()) error.replace(QString::fromStdString(config_.password), "***");
    return false;
  }
}

std::optional<Player> Store::create_player(const QString& name, const QStringList& keys,
                                           const QString& token_hash, std::int64_t now) {
  std::optional<Player> created;
  write([&](QSqlDatabase& db) {
    created.reset();
    // Names stored before the keys were kept also collide on the key they had then.
    Statement taken = prepare(db, "SELECT id FROM players WHERE name_key = ?");
    taken.addBindValue(keys.front());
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
    insert.addBindValue(keys.front());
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
    insert.finish();
    // Each key is the new player's only if no name holds it yet; the unique index settles a
    // race with another instance (its insert waits for ours, or ours for its, and the second
    // finds the key held). One held key and the name is taken: the savepoint undoes the rest.
    // Taken in one order by every claim, so that two claims never wait for each other.
    QStringList ordered = keys;
    ordered.sort();
    Statement own = prepare(db,
                            "INSERT INTO name_keys (name_key, player_id) VALUES (?, ?)"
                            " ON CONFLICT (name_key) DO NOTHING RETURNING player_id");
    for (const QString& key : ordered) {
      own.addBindValue(key);
      own.addBindValue(static_cast<qint64>(player.id));
      exec(own);
      const bool mine = own.next();
      own.finish();
      if (!mine) return false;
    }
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
  const bool rated = query.value(3).toInt() != 0;
  reply.standing =
      rated ? ReportStanding::counted
            : standing_from_reason(query.value(4).toString()).value_or(ReportStanding::unverified);
  if (query.value(6).toInt() == 0) reply.replay_id = query.value(5).toString();
  return reply;
}

}  // namespace

std::optional<ReportReply> Store::known_report(std::int64_t player, const Report& report) {
  QSqlDatabase db = connection();
  Statement query = prepare(db,
                            "SELECT fingerprint, rating_before, rating_after, rated, reason,"
                            " replay_id, replay_hidden FROM matches"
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
  Statement current = prepare(db, QString("SELECT rating, deviation, volatility, scoring"
                                          " FROM players WHERE id = ?") +
                                      (sqlite_ ? "" : " FOR UPDATE"));
  current.addBindValue(static_cast<qint64>(who.id));
  exec(current);
  if (!current.next()) throw StoreError("player vanished");
  const Standing before{current.value(0).toDouble(), current.value(1).toDouble(),
                        current.value(2).toDouble()};
  const bool voided = current.value(3).toInt() == 0;
  current.finish();

  Statement known = prepare(db,
                            "SELECT fingerprint, rating_before, rating_after, rated, reason,"
                            " replay_id, replay_hidden FROM matches"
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

  // The first report to store a match's identity may count; any other report of that match,
  // by this player or another, under whatever match_id, is a copy.
  bool copy = false;
  if (!report.identity.isEmpty()) {
    Statement first = prepare(db,
                              "INSERT INTO proof_identities (identity) VALUES (?)"
                              " ON CONFLICT (identity) DO NOTHING RETURNING identity");
    first.addBindValue(report.identity);
    exec(first);
    copy = !first.next();
  }
  // A map the player has reported before, counted or not, with a proof or without: practice.
  Statement seen = prepare(db,
                           "SELECT colours, symmetry FROM matches WHERE player_id = ? AND seed = ?"
                           " AND size = ?");
  seen.addBindValue(static_cast<qint64>(who.id));
  seen.addBindValue(static_cast<qint64>(report.seed));
  seen.addBindValue(report.size);
  exec(seen);
  bool practice = false;
  while (!practice && seen.next()) {
    const std::optional<int> colours =
        seen.value(0).isNull() ? std::nullopt : std::optional<int>(seen.value(0).toInt());
    const std::optional<bool> symmetry =
        seen.value(1).isNull() ? std::nullopt : std::optional<bool>(seen.value(1).toInt() != 0);
    practice = same_map(colours, symmetry, report.colours, report.symmetry);
  }
  seen.finish();
  const ReportStanding standing =
      voided ? ReportStanding::voided : judge_standing(policy_, report.verified, copy, practice);
  const bool rated = standing == ReportStanding::counted;
  const QString reason = reason_word(standing);

  Standing after = before;
  if (rated)
    after = rate_against_computer(before, report.version, report.level, report.result == u"win");

  auto or_null = [](const QString& text) {
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
  };
  Statement insert = prepare(
      db,
      "INSERT INTO matches (player_id, match_id, fingerprint, result, level,"
      " size, seed, version, client, rated, rating_before, rating_after,"
      " played_at, verified, colours, symmetry, proof, proof_identity, reason, voided,"
      " replay_id)"
      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id");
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
  insert.addBindValue(report.colours ? QVariant(*report.colours)
                                     : QVariant(QMetaType::fromType<int>()));
  insert.addBindValue(report.symmetry ? QVariant(*report.symmetry ? 1 : 0)
                                      : QVariant(QMetaType::fromType<int>()));
  insert.addBindValue(report.proof.isEmpty()
                          ? QVariant(QMetaType::fromType<QString>())
                          : QVariant(QString::fromUtf8(
                                QJsonDocument(report.proof).toJson(QJsonDocument::Compact))));
  insert.addBindValue(or_null(report.identity));
  insert.addBindValue(or_null(reason));
  insert.addBindValue(voided ? 1 : 0);
  insert.addBindValue(or_null(report.replay_id));
  exec(insert);
  insert.finish();
  outcome = {ReportReply::Kind::recorded, whole(before.rating), whole(after.rating), standing,
             report.replay_id};

  // Stored and counted nowhere (the allowance was taken before the replay).
  if (!rated) return true;

  // The boards' counts move in the same transaction as the match they count.
  const bool win = report.result == u"win";
  int counts[9] = {};
  const int index = count_index(report.level, win);
  counts[index] = 1;
  if (win && report.verified) counts[6 + index / 2] = 1;
  Statement update = prepare(db,
                             "UPDATE players SET rating = ?, deviation = ?, volatility = ?,"
                             " wins_easy = wins_easy + ?,"
                             " losses_easy = losses_easy + ?, wins_medium = wins_medium + ?,"
                             " losses_medium = losses_medium + ?, wins_hard = wins_hard + ?,"
                             " losses_hard = losses_hard + ?,"
                             " verified_wins_easy = verified_wins_easy + ?,"
                             " verified_wins_medium = verified_wins_medium + ?,"
                             " verified_wins_hard = verified_wins_hard + ?,"
                             " rated_matches = rated_matches + 1 WHERE id = ?");
  update.addBindValue(after.rating);
  update.addBindValue(after.deviation);
  update.addBindValue(after.volatility);
  for (int count : counts) update.addBindValue(count);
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
  for (int count : counts) day.addBindValue(count);
  exec(day);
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
  drop_presence();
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
  // days: the day `since` falls in and every one after it, today included. Only counted matches
  // make day rows, so either board lists only players with a counted match.
  static const QString all =
      "SELECT name, rating, wins_easy, losses_easy, wins_medium, losses_medium, wins_hard,"
      " losses_hard, verified_wins_easy, verified_wins_medium, verified_wins_hard"
      " FROM players WHERE rated_matches > 0 ORDER BY rating DESC, name_key ASC, id ASC LIMIT ?";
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

QJsonArray Store::history(std::int64_t player, std::int64_t since, int limit, bool everything) {
  QSqlDatabase db = connection();
  // The newest `limit` matches, handed back oldest first for the curve.
  static const QString counted =
      "SELECT result, level, size, seed, rated, rating_before, rating_after,"
      " played_at, verified, reason, replay_id, replay_hidden FROM matches WHERE player_id = ? AND "
      "rated = 1"
      " AND played_at >= ? ORDER BY played_at DESC, id DESC LIMIT ?";
  static const QString all =
      "SELECT result, level, size, seed, rated, rating_before, rating_after,"
      " played_at, verified, reason, replay_id, replay_hidden FROM matches WHERE player_id = ? AND "
      "played_at >= ?"
      " ORDER BY played_at DESC, id DESC LIMIT ?";
  Statement query = prepare(db, everything ? all : counted);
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
    if (query.value(4).toInt() == 0) {
      row["reason"] = reason_word(
          standing_from_reason(query.value(9).toString()).value_or(ReportStanding::unverified));
    }
    if (!query.value(10).isNull() && query.value(11).toInt() == 0)
      row["replay_id"] = query.value(10).toString();
    rows.push_back(row);
  }
  QJsonArray matches;
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) matches.append(*it);
  return matches;
}

}  // namespace portal
