/*
 * Gives a test a direct Qt SQL connection to the database named by a URL. The constructor
 * registers the connection under a name of its own, and the later calls look it up by that name
 * instead of keeping a handle. Errors become GoogleTest failures plus a false or -1 result, so a
 * caller must check the result to stop early.
 */
#include "database_access.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <fstream>
#include <sstream>

#include "options.h"
#include "schema.h"
#include "store.h"

namespace portal_test {

namespace {

// Qt loads its database drivers only inside an application object.
void ensure_application() {
  if (QCoreApplication::instance()) return;
  // QCoreApplication keeps references to argc and argv, so they must live as long as the
  // application does.
  static int argc = 1;
  static char name[] = "portal-test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

int g_serial = 0;

}  // namespace

DatabaseAccess::DatabaseAccess(const std::string& url) {
  ensure_application();
  std::string error;
  const auto config = portal::parse_database_url(url, error);
  if (!config) {
    // name_ is still empty here, which tells the destructor that there is no connection to remove.
    ADD_FAILURE() << url << ": " << error;
    return;
  }
  // Qt replaces a connection added under a name already in use; the counter keeps two objects
  // apart.
  name_ = QStringLiteral("portal-test-%1").arg(++g_serial);
  sqlite_ = config->driver == "QSQLITE";
  QSqlDatabase db = QSqlDatabase::addDatabase(QString::fromStdString(config->driver), name_);
  if (config->driver == "QSQLITE") {
    db.setDatabaseName(QString::fromStdString(config->path));
  } else {
    db.setHostName(QString::fromStdString(config->host));
    db.setPort(config->port);
    db.setUserName(QString::fromStdString(config->user));
    db.setDatabaseName(QString::fromStdString(config->name));
  }
  open_ = db.open();
  if (!open_) ADD_FAILURE() << url << ": " << db.lastError().text().toStdString();
}

DatabaseAccess::~DatabaseAccess() {
  if (name_.isEmpty()) return;
  {
    // This handle must be gone before removeDatabase, or Qt warns that the connection is still in
    // use; the inner block ends its life in time.
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    if (db.isOpen()) db.close();
  }
  QSqlDatabase::removeDatabase(name_);
}

bool DatabaseAccess::run(const std::string& statement) {
  QSqlQuery query(QSqlDatabase::database(name_, false));
  if (query.exec(QString::fromStdString(statement))) return true;
  ADD_FAILURE() << statement << ": " << query.lastError().text().toStdString();
  return false;
}

bool DatabaseAccess::run_file(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) {
    ADD_FAILURE() << "cannot read " << file;
    return false;
  }
  std::string line;
  std::string statement;
  while (std::getline(in, line)) {
    if (line.rfind("--", 0) == 0) continue;
    statement += line + "\n";
    // Only a ';' as the very last character of a line ends a statement, so one statement may span
    // several lines.
    if (!line.empty() && line.back() == ';') {
      if (!run(statement)) return false;
      statement.clear();
    }
  }
  return true;
}

bool DatabaseAccess::make_layout(int version) {
  QSqlDatabase db = QSqlDatabase::database(name_, false);
  try {
    portal::upgrade_schema(db, sqlite_, 1800000000, {}, version);
    return true;
  } catch (const portal::StoreError& e) {
    ADD_FAILURE() << "schema up to version " << version << ": " << e.what();
    return false;
  }
}

long long DatabaseAccess::number(const std::string& sql) {
  QSqlQuery query(QSqlDatabase::database(name_, false));
  // A query that runs but gives no row counts as a failure too.
  if (!query.exec(QString::fromStdString(sql)) || !query.next()) {
    ADD_FAILURE() << sql << ": " << query.lastError().text().toStdString();
    return -1;
  }
  return query.value(0).toLongLong();
}

}  // namespace portal_test
