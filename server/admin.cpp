/*
 * Runs one operator command against the portal's database and turns the outcome into an exit code.
 * run_admin() parses the arguments, opens a connection, insists on this build's schema version and
 * hands over to transact(), or to backup(), whose copy cannot be made inside a transaction.
 * transact() takes its locks first, then finds the player, then does the work and writes the audit
 * row, so a change and its record are committed or rolled back together. Database failures travel
 * up as StoreError and are printed in run_admin(). Exit code 2 means a command that cannot be run
 * as given, 1 a failure while running it.
 */
#include "admin.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <string>

#include "names.h"
#include "options.h"
#include "rating_policy.h"
#include "schema.h"
#include "store.h"

namespace portal {

namespace {

// addDatabase() and removeDatabase() must be given the same name; a name of its own keeps this
// connection apart from Qt's default one.
constexpr const char* kConnection = "tarvel-portal-admin";
// The lock every schema change takes on PostgreSQL: an admin command and an upgrade never
// run at once.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7461726576656)";

// What parse() hands on. An empty player means none was named, an empty since means no lower date,
// and only backup fills file.
struct Command {
  std::string name;
  DatabaseConfig database;
  std::string player;
  std::optional<std::int64_t> since;  // Unix seconds
  std::string file;
};

const char* admin_usage() {
  return "usage: tarvel-portal admin void --player NAME [--since YYYY-MM-DD] | erase --player NAME"
         " | export --player NAME | disable-scoring --player NAME | enable-scoring --player NAME"
         " | backup FILE | check | audit   [--database URL]\n";
}

// Stops at the first problem, with the reason in error and an empty result. The arguments are read
// before the command name is checked, so "admin foo bar" complains about 'bar', not about 'foo'.
std::optional<Command> parse(int argc, char** argv, std::string& error) {
  Command command;
  if (argc < 2) {
    error = "admin needs a command";
    return std::nullopt;
  }
  command.name = argv[1];
  const char* env = std::getenv("TARVEL_PORTAL_DATABASE");
  // The environment gives a default that --database overrides; a variable that is set but empty
  // counts as not set.
  std::string url = env && *env ? env : "sqlite:tarvel-portal.db";
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // Moves i on to the value, so the loop does not read it again as an argument. The value is
    // taken as it stands, even if it begins with "--".
    const auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (arg == "--database" || arg == "--player" || arg == "--since") {
      const auto given = value();
      if (!given) {
        error = arg + " needs a value";
        return std::nullopt;
      }
      if (arg == "--database") url = *given;
      if (arg == "--player") command.player = *given;
      if (arg == "--since") {
        const QDate day = QDate::fromString(QString::fromStdString(*given), Qt::ISODate);
        if (!day.isValid()) {
          error = "--since wants a date as YYYY-MM-DD, got '" + *given + "'";
          return std::nullopt;
        }
        // Midnight UTC at the start of the day: 1970-01-02 becomes 86400. The update compares with
        // >=, so the named day itself is included.
        command.since = day.startOfDay(Qt::UTC).toSecsSinceEpoch();
      }
    } else if (command.name == "backup" && command.file.empty() && arg.rfind("--", 0) != 0) {
      // Only the first bare word is the file; a second one falls through to the unknown argument
      // error.
      command.file = arg;
    } else {
      error = "admin " + command.name + ": unknown argument '" + arg + "'";
      return std::nullopt;
    }
  }
  // The flag says whether the command needs --player. The others still accept it, and transact()
  // then looks that player up as well.
  static const std::map<std::string, bool> kKnown = {
      {"void", true},           {"erase", true},   {"export", true}, {"disable-scoring", true},
      {"enable-scoring", true}, {"backup", false}, {"check", false}, {"audit", false}};
  const auto known = kKnown.find(command.name);
  if (known == kKnown.end()) {
    error = "unknown admin command '" + command.name + "'";
    return std::nullopt;
  }
  if (known->second && command.player.empty()) {
    error = "admin " + command.name + " needs --player NAME";
    return std::nullopt;
  }
  if (command.name == "backup" && command.file.empty()) {
    error = "admin backup needs the file to write";
    return std::nullopt;
  }
  auto database = parse_database_url(url, error);
  if (!database) return std::nullopt;
  command.database = *database;
  return command;
}

// For statements without bound values. The SQL goes into the error text, so keep values out of it.
void run(QSqlDatabase& db, const QString& sql) {
  QSqlQuery query(db);
  if (!query.exec(sql)) {
    throw StoreError(sql.toStdString() + ": " + query.lastError().text().toStdString());
  }
}

// Forward-only has to be set before the query runs; rows can then be read once, in order, which is
// all the callers here do.
QSqlQuery prepared(QSqlDatabase& db, const QString& sql) {
  QSqlQuery query(db);
  query.setForwardOnly(true);
  if (!query.prepare(sql)) throw StoreError(query.lastError().text().toStdString());
  return query;
}

void exec(QSqlQuery& query) {
  if (!query.exec()) throw StoreError(query.lastError().text().toStdString());
}

struct Found {
  qint64 id = 0;
  QString name;
};

// Looks the player up by the first of the name's keys, not by its spelling, so the stored name may
// differ from what was typed. Found carries the stored one, and later messages and audit rows use
// it.
std::optional<Found> find_player(QSqlDatabase& db, const std::string& name) {
  const QStringList keys = name_keys(QString::fromStdString(name));
  QSqlQuery query = prepared(db, "SELECT id, name FROM players WHERE name_key = ?");
  query.addBindValue(keys.front());
  exec(query);
  if (!query.next()) return std::nullopt;
  return Found{query.value(0).toLongLong(), query.value(1).toString()};
}

// Opens no transaction of its own: the row belongs to whatever the caller has begun, and goes away
// with it on a rollback.
void audit(QSqlDatabase& db, const Command& command, const QString& player, const QString& detail) {
  QSqlQuery insert =
      prepared(db, "INSERT INTO admin_audit (at, command, player, detail) VALUES (?, ?, ?, ?)");
  insert.addBindValue(static_cast<qint64>(std::time(nullptr)));
  insert.addBindValue(QString::fromStdString(command.name));
  // An empty text, not NULL, where the command names no player.
  insert.addBindValue(player.isEmpty() ? QString("") : player);
  insert.addBindValue(detail);
  exec(insert);
}

// Ratings, counts and boards as a recount from every stored match makes them, under the
// policy the instances follow.
void recount_all(QSqlDatabase& db) {
  // A database with no recorded policy is counted as verified_only.
  recount(db, recorded_policy(db).value_or(RatingPolicy::verified_only));
}

// Takes the columns from the result itself, so a column added to a table appears in the export
// without a change here, unless it is skipped by name below.
QJsonObject row_object(const QSqlQuery& query) {
  QJsonObject row;
  const QSqlRecord record = query.record();
  for (int i = 0; i < record.count(); ++i) {
    const QString field = record.fieldName(i);
    if (field == u"token_hash") continue;  // the key's hash stays with the portal
    row[field] = QJsonValue::fromVariant(query.value(i));
  }
  return row;
}

// One command in one transaction: SQLite's write lock, or on PostgreSQL the schema's lock and
// then every player's row in the order of their ids, which is the row lock a report takes, in
// an order no two takers can cross.
int transact(QSqlDatabase& db, bool sqlite, const Command& command) {
  // IMMEDIATE takes SQLite's write lock now and not at the first write, so no other writer can
  // come between finding the player and changing the rows.
  run(db, sqlite ? "BEGIN IMMEDIATE" : "BEGIN");
  try {
    if (!sqlite) {
      run(db, kSchemaLock);
      run(db, "SELECT id FROM players ORDER BY id FOR UPDATE");
    }
    // Only a failed integrity check changes this; other failures throw or return early.
    int code = 0;
    std::optional<Found> player;
    if (!command.player.empty()) {
      // An unknown name ends the command before anything was written, so no audit row is left
      // either.
      player = find_player(db, command.player);
      if (!player) {
        std::fprintf(stderr, "tarvel-portal admin: no player named %s\n", command.player.c_str());
        run(db, "ROLLBACK");
        return 1;
      }
    }
    const QString who = player ? player->name : QString();
    if (command.name == "void") {
      // Without --since the bound is 0, the start of Unix time. player is set here because parse()
      // refuses this command without --player.
      QSqlQuery voiding =
          prepared(db, "UPDATE matches SET voided = 1 WHERE player_id = ? AND played_at >= ?");
      voiding.addBindValue(player->id);
      voiding.addBindValue(static_cast<qint64>(command.since.value_or(0)));
      exec(voiding);
      // Counts the rows the condition matched, including those that were voided before.
      const int voided = voiding.numRowsAffected();
      // Has to follow the update, as the recount reads the stored matches.
      recount_all(db);
      audit(db, command, who,
            QString("%1 matches voided%2")
                .arg(voided)
                .arg(command.since
                         ? " since " + QDateTime::fromSecsSinceEpoch(*command.since, Qt::UTC)
                                           .date()
                                           .toString(Qt::ISODate)
                         : QString()));
      std::printf("voided %d matches of %s\n", voided, who.toUtf8().constData());
    } else if (command.name == "erase") {
      int rows = 0;
      // A placeholder cannot stand for a table name, so it is put into the text; it comes from the
      // constant list, not from the operator. These rows go before the player's own row, which
      // their player_id names.
      for (const char* table : kPlayerTables) {
        QSqlQuery erase = prepared(db, QString("DELETE FROM %1 WHERE player_id = ?").arg(table));
        erase.addBindValue(player->id);
        exec(erase);
        rows += erase.numRowsAffected();
      }
      QSqlQuery erase = prepared(db, "DELETE FROM players WHERE id = ?");
      erase.addBindValue(player->id);
      exec(erase);
      // Another player's copy of an erased match may be the first of it now.
      recount_all(db);
      // The extra one is the row in players. The name was copied into who before the delete, so it
      // can still be written here.
      audit(db, command, who, QString("%1 rows erased").arg(rows + 1));
      std::printf("erased %s\n", who.toUtf8().constData());
    } else if (command.name == "export") {
      QSqlQuery own = prepared(db, "SELECT * FROM players WHERE id = ?");
      own.addBindValue(player->id);
      exec(own);
      int rows = 0;
      // Prints one JSON object per line, with the table's name beside the row, so that rows of
      // different tables can share one stream.
      const auto line = [&rows](const char* table, const QSqlQuery& query) {
        const QJsonObject object{{"table", table}, {"row", row_object(query)}};
        std::printf("%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
        ++rows;
      };
      while (own.next()) line("players", own);
      for (const char* table : kPlayerTables) {
        // Sorting by column position works for each table in the list without naming its columns.
        QSqlQuery rows_of =
            prepared(db, QString("SELECT * FROM %1 WHERE player_id = ? ORDER BY 1, 2").arg(table));
        rows_of.addBindValue(player->id);
        exec(rows_of);
        while (rows_of.next()) line(table, rows_of);
      }
      // The count goes to the audit row only; standard output carries nothing but the exported
      // lines.
      audit(db, command, who, QString("%1 rows exported").arg(rows));
    } else if (command.name == "disable-scoring" || command.name == "enable-scoring") {
      // Sets the flag and nothing else: no recount is made, unlike after void and erase.
      const bool on = command.name == "enable-scoring";
      QSqlQuery set = prepared(db, "UPDATE players SET scoring = ? WHERE id = ?");
      set.addBindValue(on ? 1 : 0);
      set.addBindValue(player->id);
      exec(set);
      audit(db, command, who, on ? "scoring on" : "scoring off");
      std::printf("scoring of %s is %s\n", who.toUtf8().constData(), on ? "on" : "off");
    } else if (command.name == "check") {
      QString verdict = "ok";
      if (sqlite) {
        QSqlQuery check(db);
        if (!check.exec("PRAGMA integrity_check")) throw StoreError("integrity check failed");
        QStringList problems;
        while (check.next()) {
          if (check.value(0).toString() != u"ok") problems << check.value(0).toString();
        }
        if (!problems.isEmpty()) {
          verdict = problems.join("; ");
          // Does not throw, so the transaction still commits and the failed check is recorded in
          // the audit table too.
          code = 1;
        }
      }
      QSqlQuery version(db);
      if (!version.exec("SELECT MAX(version) FROM schema_version") || !version.next()) {
        throw StoreError("cannot read the schema version");
      }
      const QString detail =
          QString("integrity %1, schema version %2").arg(verdict).arg(version.value(0).toInt());
      audit(db, command, who, detail);
      std::printf("%s\n", detail.toUtf8().constData());
    } else if (command.name == "audit") {
      // The one command here that adds no audit row: reading the log leaves it unchanged.
      QSqlQuery lines(db);
      if (!lines.exec("SELECT at, command, player, detail FROM admin_audit ORDER BY id")) {
        throw StoreError(lines.lastError().text().toStdString());
      }
      while (lines.next()) {
        const QString at = QDateTime::fromSecsSinceEpoch(lines.value(0).toLongLong(), Qt::UTC)
                               .toString(Qt::ISODate);
        std::printf("%s %s %s %s\n", at.toUtf8().constData(),
                    lines.value(1).toString().toUtf8().constData(),
                    lines.value(2).toString().isEmpty()
                        ? "-"
                        : lines.value(2).toString().toUtf8().constData(),
                    lines.value(3).toString().toUtf8().constData());
      }
    }
    // Inside the try, so a commit that fails is rolled back and reported like any other error.
    run(db, "COMMIT");
    return code;
  } catch (...) {
    // Called directly and not through run(), which could throw and replace the error that is being
    // passed on.
    QSqlQuery(db).exec("ROLLBACK");
    throw;
  }
}

// SQLite refuses VACUUM INTO within a transaction, which is why this does not go through
// transact(). The copy comes first and its audit row afterwards, so the row is in the live
// database but not in the copy.
int backup(QSqlDatabase& db, bool sqlite, const Command& command) {
  if (!sqlite) {
    std::fprintf(stderr,
                 "tarvel-portal admin: backup copies SQLite databases; for PostgreSQL use "
                 "pg_dump (see the README)\n");
    return 2;
  }
  // VACUUM INTO by itself would accept an existing file if it were empty; here any existing file
  // is refused.
  if (QFileInfo::exists(QString::fromStdString(command.file))) {
    std::fprintf(stderr, "tarvel-portal admin: %s exists already; name a new file\n",
                 command.file.c_str());
    return 1;
  }
  // A consistent copy taken in one read transaction, beside instances that keep writing.
  QSqlQuery copy = prepared(db, "VACUUM INTO ?");
  copy.addBindValue(QString::fromStdString(command.file));
  exec(copy);
  run(db, "BEGIN IMMEDIATE");
  try {
    audit(db, command, QString(), QString::fromStdString("to " + command.file));
    run(db, "COMMIT");
  } catch (...) {
    QSqlQuery(db).exec("ROLLBACK");
    throw;
  }
  std::printf("backed up to %s\n", command.file.c_str());
  return 0;
}

}  // namespace

int run_admin(int argc, char** argv) {
  std::string error;
  const auto command = parse(argc, argv, error);
  if (!command) {
    std::fprintf(stderr, "tarvel-portal admin: %s\n%s", error.c_str(), admin_usage());
    return 2;
  }
  const bool sqlite = command->database.driver == "QSQLITE";
  // Opening a missing SQLite file would create it, so a mistyped path would leave an empty
  // database behind.
  if (sqlite && !QFileInfo::exists(QString::fromStdString(command->database.path))) {
    std::fprintf(stderr, "tarvel-portal admin: no database at %s\n",
                 command->database.display.c_str());
    return 1;
  }
  int code = 1;
  {
    // Declared in an inner block because removeDatabase() below needs every handle and query of
    // this connection to be gone.
    QSqlDatabase db =
        QSqlDatabase::addDatabase(QString::fromStdString(command->database.driver), kConnection);
    if (sqlite) {
      db.setDatabaseName(QString::fromStdString(command->database.path));
      // Waits up to ten seconds for a lock that a serving instance holds before giving up.
      db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=10000");
    } else {
      aim_at_server(db, command->database);
    }
    try {
      if (!db.open()) throw StoreError(db.lastError().text().toStdString());
      if (sqlite) {
        // SQLite keeps this setting per connection and ignores a change inside a transaction, so
        // it comes before any BEGIN.
        run(db, "PRAGMA foreign_keys=ON");
      }
      QSqlQuery version(db);
      const int wanted = latest_schema_version();
      // Both an older and a newer schema are refused, before any command can write.
      if (!version.exec("SELECT MAX(version) FROM schema_version") || !version.next() ||
          version.value(0).toInt() != wanted) {
        const int found = version.isValid() ? version.value(0).toInt() : 0;
        version.finish();
        throw StoreError("the database has schema version " + std::to_string(found) +
                         ", this build works on " + std::to_string(wanted) +
                         "; start this build's portal on it once first");
      }
      // Closes the SELECT: a statement still open on the connection would get in the way of the
      // VACUUM in backup().
      version.finish();
      code =
          command->name == "backup" ? backup(db, sqlite, *command) : transact(db, sqlite, *command);
    } catch (const StoreError& e) {
      // Line breaks in the driver's message are folded into spaces, then the password is masked
      // wherever it appears. The test for an empty password matters: replacing an empty string
      // would put stars between all the letters.
      QString why = QString::fromStdString(e.what()).simplified();
      if (!command->database.password.empty()) {
        why.replace(QString::fromStdString(command->database.password), "***");
      }
      std::fprintf(stderr, "tarvel-portal admin %s: %s\n", command->name.c_str(),
                   why.toUtf8().constData());
      code = 1;
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(kConnection);
  return code;
}

}  // namespace portal
