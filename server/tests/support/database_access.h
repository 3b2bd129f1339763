#pragma once

#include <QString>
#include <filesystem>
#include <string>

namespace portal_test {

// The test's own connection to a server's database (a --database URL), for what the API cannot
// show or set up: the layout's version, a database as an older build left it.
class DatabaseAccess {
 public:
  explicit DatabaseAccess(const std::string& url);
  ~DatabaseAccess();
  DatabaseAccess(const DatabaseAccess&) = delete;
  DatabaseAccess& operator=(const DatabaseAccess&) = delete;

  bool is_open() const { return open_; }
  // Runs one statement; false (and a test failure naming it) on an error.
  bool run(const std::string& statement);
  // Runs a file of statements, each ending with ';' at the end of a line; '--' lines are left out.
  bool run_file(const std::filesystem::path& file);
  // The first column of the first row, or -1.
  long long number(const std::string& query);
  // The tables as the portal's schema steps up to `version` make them, on an empty database:
  // a database as an older build left it.
  bool make_layout(int version);

 private:
  QString name_;
  bool open_ = false;
  bool sqlite_ = true;
};

}  // namespace portal_test
