#include "schema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "names.h"
#include "rating_policy.h"
#include "store.h"

namespace portal {

namespace {

// Every step, in order. To change the layout, append a step with the next number; never edit
// one that has shipped, since databases out there have had it already.
constexpr SchemaStep kSteps[] = {
    {1, "players and their matches",
     [](SchemaChange& s) {
       s.run(
           "CREATE TABLE players ("
           " id " +
           s.id_column() +
           ","
           " name TEXT NOT NULL,"
           " name_key TEXT NOT NULL UNIQUE,"
           " token_hash TEXT NOT NULL UNIQUE,"
           " rating DOUBLE PRECISION NOT NULL,"
           " deviation DOUBLE PRECISION NOT NULL,"
           " volatility DOUBLE PRECISION NOT NULL,"
           " created_at BIGINT NOT NULL)");
       s.run(
           "CREATE TABLE matches ("
           " id " +
           s.id_column() +
           ","
           " player_id BIGINT NOT NULL REFERENCES players(id),"
           " match_id TEXT NOT NULL,"
           " fingerprint TEXT NOT NULL,"
           " result TEXT NOT NULL,"
           " level TEXT NOT NULL,"
           " size TEXT NOT NULL,"
           " seed BIGINT NOT NULL,"
           " version TEXT NOT NULL,"
           " client TEXT NOT NULL,"
           " rated INTEGER NOT NULL,"
           " rating_before INTEGER NOT NULL,"
           " rating_after INTEGER NOT NULL,"
           " played_at BIGINT NOT NULL,"
           " UNIQUE (player_id, match_id))");
       s.run("CREATE INDEX matches_map ON matches (player_id, seed, size, level)");
       s.run("CREATE INDEX matches_player_time ON matches (player_id, played_at)");
       s.run("CREATE INDEX matches_time ON matches (played_at)");
     }},
    {2, "allowances shared by every instance",
     [](SchemaChange& s) {
       // When a player's burst of reports is whole again; empty until the first report.
       s.run("ALTER TABLE players ADD COLUMN burst_full_at DOUBLE PRECISION");
       // The times of the name claims counted against each address, newest last.
       s.run(
           "CREATE TABLE claim_windows ("
           " address TEXT PRIMARY KEY,"
           " times TEXT NOT NULL,"
           " last_at DOUBLE PRECISION NOT NULL)");
       s.run("CREATE INDEX claim_windows_last ON claim_windows (last_at)");
     }},
    {3, "leaderboard counts kept per player and per UTC day",
     [](SchemaChange& s) {
       // The boards read these instead of every match ever stored: the "all" board the counts
       // beside each rating, the "week" board the days of the last week and today.
       const QString counts[] = {"wins_easy",     "losses_easy", "wins_medium",
                                 "losses_medium", "wins_hard",   "losses_hard"};
       QString columns;
       QString sums;
       QString totals;
       for (const QString& count : counts) {
         s.run("ALTER TABLE players ADD COLUMN " + count + " BIGINT NOT NULL DEFAULT 0");
         const QString level = count.section('_', 1);
         const QString result = count.startsWith("wins") ? "win" : "loss";
         columns += ", " + count + " BIGINT NOT NULL DEFAULT 0";
         sums += ", SUM(CASE WHEN level = '" + level + "' AND result = '" + result +
                 "' THEN 1 ELSE 0 END)";
         totals += QString(totals.isEmpty() ? "" : ", ") + count + " = COALESCE((SELECT SUM(" +
                   count + ") FROM player_days d WHERE d.player_id = players.id), 0)";
       }
       s.run(
           "CREATE TABLE player_days (player_id BIGINT NOT NULL REFERENCES players(id),"
           " day BIGINT NOT NULL" +
           columns + ", PRIMARY KEY (player_id, day))");
       QString names;
       for (const QString& count : counts) names += ", " + count;
       s.run("INSERT INTO player_days (player_id, day" + names + ") SELECT player_id," +
             " played_at / 86400" + sums + " FROM matches GROUP BY player_id, played_at / 86400");
       s.run("UPDATE players SET " + totals);
       s.run("CREATE INDEX players_board ON players (rating DESC, name_key, id)");
     }},
    {4, "whether a match's proof was played again and held",
     [](SchemaChange& s) {
       s.run("ALTER TABLE matches ADD COLUMN verified INTEGER NOT NULL DEFAULT 0");
       // Every match stored before this step came without a proof: all counts start at 0.
       for (const char* count :
            {"verified_wins_easy", "verified_wins_medium", "verified_wins_hard"}) {
         s.run(QString("ALTER TABLE players ADD COLUMN ") + count + " BIGINT NOT NULL DEFAULT 0");
         s.run(QString("ALTER TABLE player_days ADD COLUMN ") + count +
               " BIGINT NOT NULL DEFAULT 0");
       }
     }},
    {5, "only verified reports count, and each match once; proofs kept beside their matches",
     [](SchemaChange& s) {
       // The map a proof states (a report without one states neither), the proof itself and
       // what its match did, and why a stored report counts nowhere (empty when it counts).
       s.run("ALTER TABLE matches ADD COLUMN colours INTEGER");
       s.run("ALTER TABLE matches ADD COLUMN symmetry INTEGER");
       s.run("ALTER TABLE matches ADD COLUMN proof TEXT");
       s.run("ALTER TABLE matches ADD COLUMN proof_identity TEXT");
       s.run("ALTER TABLE matches ADD COLUMN reason TEXT");
       s.run("CREATE INDEX matches_player_rated_time ON matches (player_id, rated, played_at)");
       // Every match identity stored, each once: the first report of a match to insert it is
       // the one that may count, on however many instances at once.
       s.run("CREATE TABLE proof_identities (identity TEXT PRIMARY KEY)");
       // The board lists only players with a counted match, and walks only those.
       s.run("ALTER TABLE players ADD COLUMN rated_matches BIGINT NOT NULL DEFAULT 0");
       s.run("DROP INDEX players_board");
       s.run(
           "CREATE INDEX players_board ON players (rating DESC, name_key, id)"
           " WHERE rated_matches > 0");
       s.run("CREATE TABLE rating_policy (policy TEXT NOT NULL)");
       // Under the old rule every report counted: count them all again under the new one.
       recount(s.db(), RatingPolicy::verified_only);
     }},
    {6, "every key a player's name is told apart by",
     [](SchemaChange& s) {
       // A name's keys: its case-folded form and its lookalike skeletons (names.h). A claim
       // takes them all in its transaction, so the unique index keeps two lookalikes from
       // being claimed at once on two instances.
       s.run(
           "CREATE TABLE name_keys (name_key TEXT PRIMARY KEY,"
           " player_id BIGINT NOT NULL REFERENCES players(id))");
       s.run("CREATE INDEX name_keys_player ON name_keys (player_id)");
       // The names already stored keep working even where two of them are lookalikes: the key
       // goes to the older one, and the other simply holds fewer.
       QSqlDatabase& db = s.database();
       QSqlQuery names(db);
       names.setForwardOnly(true);
       if (!names.exec("SELECT id, name FROM players ORDER BY id")) {
         throw StoreError(names.lastError().text().toStdString());
       }
       QSqlQuery own(db);
       if (!own.prepare("INSERT INTO name_keys (name_key, player_id) VALUES (?, ?)"
                        " ON CONFLICT (name_key) DO NOTHING")) {
         throw StoreError(own.lastError().text().toStdString());
       }
       std::vector<std::pair<qint64, QString>> players;
       while (names.next())
         players.emplace_back(names.value(0).toLongLong(), names.value(1).toString());
       names.finish();
       for (const auto& [id, name] : players) {
         for (const QString& key : name_keys(name)) {
           own.addBindValue(key);
           own.addBindValue(id);
           if (!own.exec()) throw StoreError(own.lastError().text().toStdString());
         }
       }
     }},
    {7, "the operators' voids, scoring switches and audit",
     [](SchemaChange& s) {
       // A voided match is kept and counts nowhere; a player whose scoring is off has each later
       // report stored voided.
       s.run("ALTER TABLE matches ADD COLUMN voided INTEGER NOT NULL DEFAULT 0");
       s.run("ALTER TABLE players ADD COLUMN scoring INTEGER NOT NULL DEFAULT 1");
       s.run("CREATE TABLE admin_audit (id " + s.id_column() +
             ", at BIGINT NOT NULL, command TEXT NOT NULL, player TEXT NOT NULL,"
             " detail TEXT NOT NULL)");
     }},
    {8, "the map of the day: its secret and each player's one attempt a day",
     [](SchemaChange& s) {
       s.run(
           "CREATE TABLE daily_secret (id INTEGER PRIMARY KEY CHECK (id = 1),"
           " secret TEXT NOT NULL)");
       // `standing` orders a day's board (wins by their rounds, then losses, then the open
       // attempts) and `ended` breaks its ties, so the board and a line's place read the index.
       s.run(
           "CREATE TABLE daily_attempts (id TEXT PRIMARY KEY,"
           " player_id BIGINT NOT NULL REFERENCES players(id),"
           " day BIGINT NOT NULL,"
           " started_at BIGINT NOT NULL,"
           " decisions TEXT NOT NULL,"
           " decided INTEGER NOT NULL,"
           " result TEXT,"
           " round INTEGER NOT NULL,"
           " streak INTEGER NOT NULL,"
           " standing BIGINT NOT NULL,"
           " ended BIGINT NOT NULL,"
           " UNIQUE (player_id, day))");
       s.run("CREATE INDEX daily_board ON daily_attempts (day, standing, ended, id)");
     }},
    {9, "a replay id for each match stored with its decisions, and whether its player hid it",
     [](SchemaChange& s) {
       // The rows stored before keep none: a link is made only for what is stored from now on.
       for (const char* table : {"matches", "daily_attempts"}) {
         s.run(QString("ALTER TABLE %1 ADD COLUMN replay_id TEXT").arg(table));
         s.run(QString("ALTER TABLE %1 ADD COLUMN replay_hidden INTEGER NOT NULL DEFAULT 0")
                   .arg(table));
         s.run(QString("CREATE UNIQUE INDEX %1_replay ON %1 (replay_id)").arg(table));
       }
     }},
};

constexpr bool numbered_in_order() {
  int expected = 1;
  for (const SchemaStep& step : kSteps) {
    if (step.version != expected++) return false;
  }
  return true;
}
static_assert(numbered_in_order(), "schema steps are numbered 1, 2, 3, … in order");

// Any constant of our own: instances of this portal take it, nothing else on the server does.
constexpr const char* kLockSql = "SELECT pg_advisory_xact_lock(7461726576656)";

void run_plain(QSqlDatabase& db, const QString& sql) {
  QSqlQuery query(db);
  if (!query.exec(sql)) {
    throw StoreError(sql.toStdString() + ": " + query.lastError().text().toStdString());
  }
}

bool has_table(QSqlDatabase& db, bool sqlite, const char* name) {
  QSqlQuery query(db);
  query.prepare(sqlite ? "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"
                       : "SELECT 1 FROM information_schema.tables"
                         " WHERE table_schema = current_schema() AND table_name = ?");
  query.addBindValue(QString::fromLatin1(name));
  if (!query.exec()) throw StoreError(query.lastError().text().toStdString());
  return query.next();
}

// 0 for an empty database. The first layout was made before versions were kept: its tables
// without the version table mean version 1.
int found_version(QSqlDatabase& db, bool sqlite, bool kept) {
  if (!kept) return has_table(db, sqlite, "players") ? 1 : 0;
  QSqlQuery query(db);
  if (!query.exec("SELECT MAX(version) FROM schema_version") || !query.next()) {
    throw StoreError("cannot read the schema version: " + query.lastError().text().toStdString());
  }
  return query.value(0).toInt();
}

void record_version(QSqlDatabase& db, int version, std::int64_t now) {
  QSqlQuery query(db);
  query.prepare("INSERT INTO schema_version (version, applied_at) VALUES (?, ?)");
  query.addBindValue(version);
  query.addBindValue(static_cast<qint64>(now));
  if (!query.exec()) throw StoreError(query.lastError().text().toStdString());
}

}  // namespace

void SchemaChange::run(const QString& sql) {
  run_plain(db_, sql);
}

int latest_schema_version() {
  return std::end(kSteps)[-1].version;
}

SchemaOutcome upgrade_schema(QSqlDatabase& db, bool sqlite, std::int64_t now,
                             const std::function<void(QSqlDatabase&, int)>& before_commit,
                             int up_to) {
  SchemaOutcome outcome;
  // SQLite's write lock is taken by BEGIN IMMEDIATE, before anything is read.
  run_plain(db, sqlite ? "BEGIN IMMEDIATE" : "BEGIN");
  try {
    if (!sqlite) {
      run_plain(db, kLockSql);
      // The DDL below would otherwise chatter into the host's log.
      run_plain(db, "SET LOCAL client_min_messages = warning");
    }
    const bool kept = has_table(db, sqlite, "schema_version");
    outcome.found = found_version(db, sqlite, kept);
    outcome.now = outcome.found;
    const int known = latest_schema_version();
    const int latest = up_to > 0 && up_to < known ? up_to : known;
    if (outcome.found > known) {
      throw StoreError("the database has schema version " + std::to_string(outcome.found) +
                       ", newer than the " + std::to_string(known) +
                       " this tarvel-portal knows; run a newer build of it");
    }
    if (outcome.found < latest) {
      if (!kept) {
        run_plain(db,
                  "CREATE TABLE schema_version (version INTEGER PRIMARY KEY,"
                  " applied_at BIGINT NOT NULL)");
        for (int version = 1; version <= outcome.found; ++version) {
          record_version(db, version, now);
        }
      }
      SchemaChange change(db, sqlite);
      for (const SchemaStep& step : kSteps) {
        if (step.version <= outcome.found || step.version > latest) continue;
        step.apply(change);
        record_version(db, step.version, now);
      }
      outcome.now = latest;
    }
    if (before_commit) before_commit(db, outcome.found);
    run_plain(db, "COMMIT");
  } catch (...) {
    QSqlQuery(db).exec("ROLLBACK");
    throw;
  }
  return outcome;
}

}  // namespace portal
