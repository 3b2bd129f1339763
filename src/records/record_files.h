#pragma once
// The player's two files as the game keeps them: the settings file and the history, with what
// the game must remember about them between saves. It writes the history before the settings,
// so that a crash between the two leaves the history ahead, which the next start counts in; it
// keeps what a save could not write in memory and shows why until a save succeeds; it keeps
// what this build cannot read or does not know.
//
// In the running game the writes go through a FileWriter (write_in_background), so that the
// thread that draws never waits for the disk; the saved match goes the same way (write_file,
// remove_file), in one queue with the records.
#include <QFileDevice>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaObject>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "records/file_writer.h"
#include "records/history.h"
#include "records/ini.h"
#include "records/store.h"

namespace records {

class RecordFiles {
 public:
  RecordFiles(QString store_path, QString hall_path);
  // The writer's queue is drained before the records it writes go.
  ~RecordFiles();
  RecordFiles(const RecordFiles&) = delete;
  RecordFiles& operator=(const RecordFiles&) = delete;

  // From now on every write goes through a writer thread of its own (before the first save).
  // Without it (tools, benchmarks, most tests) each write is done at once, on the caller's
  // thread.
  void write_in_background();
  // The writer, or null while writes are done at once. Other files of the game may queue their
  // writes on it too, so that they keep their order with these.
  FileWriter* writer() { return writer_.get(); }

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
  // written by the next save, and failure() says why. In the background the save is queued
  // (a save still waiting there takes these records instead) and true is returned; failure()
  // changes when the writer reports, and on_outcome is called then.
  bool save(const Store& store, const HallEntries& hall);

  // The end of a match that had a winner: a record with the next running number joins the
  // history, the counters count it, and both files are written (save). It counts at the
  // settings' level, or at `level` where that is given (a match of its own level).
  bool record_match(const Config& config, Stats& stats, const Profile& player, HallEntries& hall,
                    bool won, qint64 unix_seconds, const QString& level = QString());

  // Why the last save failed, in a few Russian words; empty once a save succeeded.
  const QString& failure() const { return failure_; }
  // "Не удалось сохранить результаты: <why>", or empty when everything is on disk.
  QString failure_line() const;
  // Whether failure() tells about the last save: false while a save waits in the writer.
  bool outcome_known() const { return awaiting_ == 0; }
  // In the background: called on the game's thread each time the writer reports a save of the
  // records.
  std::function<void()> on_outcome;

  // Another file of the player's (the saved match), in the same order as the records: replaced
  // atomically with `bytes`, or removed. A removal `once_saved` is not made while the last
  // save of the records failed: the file still has something to give back.
  void write_file(const QString& path, QByteArray bytes);
  void remove_file(const QString& path, bool once_saved = false);

  // The finished matches kept to be watched again (replays.h), in a file beside the history:
  // read at the first need, written in the same queue as the records.
  QString replays_path() const;
  const QJsonArray& replays();
  void keep_replay(const QJsonObject& entry);

  // Called with each temporary file just before it takes its target's place (`path`); returning
  // false abandons that write. For tests and the crash probe, which stop or kill the game here.
  std::function<bool(const QString& path, QFileDevice& temporary)> before_commit;

 private:
  // What one save writes; a save queued behind another that has not started yet joins it.
  struct Pending {
    std::mutex mutex;
    bool started = false;
    Store store;
    HallEntries hall;
    // Set when the history gained matches: the counters that agree with the history before
    // them.
    std::optional<Stats> behind;
  };
  // The disk's side of a save (the writer's thread in the background): returns 0 or the error
  // number of what failed.
  int write_records(const Store& store, const HallEntries& hall, const std::optional<Stats>& added);
  void take_outcome(int error);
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
  // with the file, which the settings file gets until the history is written. These and the
  // flags above belong to the thread that writes.
  bool hall_pending_ = false;
  std::optional<Stats> behind_;
  QString failure_;
  // The game's thread: the counters before the matches recorded since the last save.
  std::optional<Stats> added_;
  std::shared_ptr<Pending> pending_;
  int awaiting_ = 0;
  QMetaObject::Connection reports_;
  std::optional<QJsonArray> replays_;
  // Last, so that it goes first: its queue still writes the members above.
  std::unique_ptr<FileWriter> writer_;
};

// A few Russian words for a system error number of a failed write ("нет места на диске").
QString save_failure_reason(int error);

}  // namespace records
