#pragma once
// The player's two files as the game keeps them: the settings file and the history, with what
// the game must remember about them between saves. It writes the history before the settings,
// so that a crash between the two leaves the history ahead, which the next start counts in; it
// keeps what a save could not write in memory and shows why until a save succeeds; it keeps
// what this build cannot read or does not know.
#include <QFileDevice>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "records/history.h"
#include "records/ini.h"
#include "records/store.h"

namespace records {

class RecordFiles {
 public:
  RecordFiles(QString store_path, QString hall_path);

  const QString& store_path() const { return store_path_; }
  const QString& hall_path() const { return hall_path_; }

  // At start-up. Leftovers of the game's own interrupted saves are removed, then the settings
  // file is read (see load_store in store.h). Keys this build does not know are kept for the
  // next save; a file that could only partly be read is copied aside before that save.
  Store load_store();
  // At start-up, after the settings. Reads the history and counts the matches it holds beyond
  // `stats.counted` into `stats` (catch_up in history.h).
  HallEntries load_hall(Stats& stats);

  // Where the window stood, as read by load_store or last remembered. It is the files' own
  // memory, not one of the game's records: every save writes it, whatever `window` the Store
  // handed to save() holds, so a save of the records never forgets it.
  const std::optional<WindowPlace>& window() const { return window_; }
  void remember_window(const WindowPlace& place) { window_ = place; }

  // Writes the records: the history first when it holds matches the disk lacks, then the
  // settings file. Returns false when anything failed; what failed stays in memory and is
  // written by the next save, and failure() says why.
  bool save(const Store& store, const HallEntries& hall);

  // The end of a match that had a winner: a record with the next running number joins the
  // history, the counters count it, and both files are written (save).
  bool record_match(const Config& config, Stats& stats, const Profile& player, HallEntries& hall,
                    bool won, qint64 unix_seconds);

  // Why the last save failed, in a few Russian words; empty once a save succeeded.
  const QString& failure() const { return failure_; }
  // "Не удалось сохранить результаты: <why>", or empty when everything is on disk.
  QString failure_line() const;

  // Called with each temporary file just before it takes its target's place (`path`); returning
  // false abandons that write. For tests and the crash probe, which stop or kill the game here.
  std::function<bool(const QString& path, QFileDevice& temporary)> before_commit;

 private:
  int write_store(const Store& store);
  int write_hall(const HallEntries& hall);
  void clean_leftovers() const;

  QString store_path_;
  QString hall_path_;
  // Keys of the settings file this build does not know, written back as they stood.
  std::vector<ini::Assignment> unknown_;
  std::optional<WindowPlace> window_;
  // The settings file on disk could only partly be read: it is copied aside before the first
  // save replaces it.
  bool keep_copy_ = false;
  // The settings file on disk has `counted`; until it has, a numbered record written to the
  // history could not be told apart from one the counters already hold.
  bool counted_on_disk_ = false;
  // The history in memory holds matches the file lacks; `behind_` are the counters that agree
  // with the file, which the settings file gets until the history is written.
  bool hall_pending_ = false;
  std::optional<Stats> behind_;
  QString failure_;
};

// A few Russian words for a system error number of a failed write ("нет места на диске").
QString save_failure_reason(int error);

}  // namespace records
