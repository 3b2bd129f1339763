#pragma once

#include <QString>
#include <cstdint>
#include <functional>

class QSqlDatabase;

namespace portal {

// What one step of the layout may do: run DDL in the dialect of the database at hand.
class SchemaChange {
 public:
  SchemaChange(QSqlDatabase& db, bool sqlite) : db_(db), sqlite_(sqlite) {}
  void run(const QString& sql);
  bool sqlite() const { return sqlite_; }
  // For a step that reads rows to fill what it adds.
  QSqlDatabase& db() { return db_; }
  // For the steps that fill a table from what is stored (bound values, not DDL).
  QSqlDatabase& database() { return db_; }
  // The column type of a table's own row number.
  QString id_column() const { return sqlite_ ? "INTEGER PRIMARY KEY" : "BIGSERIAL PRIMARY KEY"; }

 private:
  QSqlDatabase& db_;
  bool sqlite_;
};

// One numbered step from the layout before it. Steps are only ever appended: a database keeps
// the number of the last step it has had, and each start runs the ones after it.
struct SchemaStep {
  int version;
  const char* what;
  void (*apply)(SchemaChange&);
};

int latest_schema_version();

struct SchemaOutcome {
  int found = 0;  // 0: the database was empty
  int now = 0;
};

// Brings the database to the latest layout in one transaction that holds a lock every instance
// takes first, so instances started together upgrade it once and the others wait and then find
// nothing to do. A database with a newer layout than this build knows is refused with one line,
// untouched. `before_commit` runs last, inside the same transaction and behind the same lock,
// with the version found (0: the database was empty).
// `up_to` stops after that step (0: the latest), for tests that need an older layout. Throws
// StoreError.
SchemaOutcome upgrade_schema(QSqlDatabase& db, bool sqlite, std::int64_t now,
                             const std::function<void(QSqlDatabase&, int)>& before_commit = {},
                             int up_to = 0);

}  // namespace portal
