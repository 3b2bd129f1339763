#pragma once
// The local match history: a JSON array of records, oldest first, at most HALL_CAP after each
// addition. Elements are kept as they were read (also ones that are not records); only the hall
// screen looks inside them.
#include <QByteArrayView>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

#include "records/atomic_file.h"
#include "records/constants.h"
#include "rules/match.h"

namespace records {

using HallEntries = QJsonArray;

struct Stats;

// One finished match, from the human player's side.
struct HallRecord {
  qint64 at = 0;  // Unix time in whole seconds
  PlayerResult result = PlayerResult::loss;
  Level level = Level::easy;
  // The running number of the match, 1 for the first one recorded with numbers; the settings'
  // `counted` names the last one its counters hold. 0: none (written as no field at all).
  int n = 0;

  QJsonObject to_json() const;
  bool operator==(const HallRecord&) const = default;
};

// The record of a match that ended at `unix_seconds`: result from `won`, level through
// level_key (store.h).
HallRecord hall_record(bool won, const QString& level, qint64 unix_seconds, int n = 0);

// The highest running number among the records of `entries`, 0 when none has one.
int highest_number(const HallEntries& entries);

// Brings the counters up to the history after a crash between the two writes of a match end:
// every record numbered above `stats.counted` is counted, and `counted` becomes the highest
// number. Counters without `counted` (written before the numbers, or no settings file) count
// nothing: they may hold those matches already.
void catch_up(Stats& stats, const HallEntries& entries);

// The history held by the text of a history file, or nothing when the text is not a JSON array.
std::optional<HallEntries> parse_hall(QByteArrayView text);

// The text of a history file holding `entries`.
QByteArray format_hall(const HallEntries& entries);

// Reads the history file at `path`. A missing file gives an empty history. A file that cannot
// be read or does not hold a JSON array also gives an empty history, and is moved aside first,
// so that the next save starts a fresh file without destroying the player's old records.
HallEntries load_hall(const QString& path);

// Replaces the file at `path` atomically with `entries`. Returns false when the write failed;
// the old file is then untouched.
bool save_hall(const QString& path, const HallEntries& entries);

// Appends `record` and drops the oldest records beyond HALL_CAP.
void remember_hall(HallEntries& entries, const HallRecord& record);

// Moves a damaged file aside to the first free name of "<path>.damaged", "<path>.damaged-2",
// ... "<path>.damaged-100" (the bytes and the permissions stay as they were). When all are
// taken, the copy set aside longest ago gives way, so the newest damage is always kept. Returns
// the new name, or an empty string when nothing was moved.
QString keep_damaged(const QString& path);

// The same name for a copy of a file that stays where it is, for instance before the first
// save replaces a file that could only partly be read. The copy is a second link to the same
// bytes where the file system allows it, else a copy with the same permissions. Returns the
// copy's name, or an empty string (errno says why) when none could be made.
QString keep_damaged_copy(const QString& path);

// How one of the game's own files read: there was none, it read, or it was damaged (it could
// not be read, was longer than its limit or did not parse) and was moved aside (keep_damaged)
// so that the next write starts afresh while the player's bytes stay beside it.
enum class FileRead { missing, read, damaged };
template <class T, class Parse>
FileRead read_or_set_aside(const QString& path, qint64 limit, Parse parse, T& out) {
  if (path.isEmpty() || !QFileInfo::exists(path)) return FileRead::missing;
  QByteArray bytes;
  bool truncated = false;
  std::optional<T> parsed;
  if (read_file_capped(path, limit, bytes, truncated) && !truncated) parsed = parse(bytes);
  if (!parsed) {
    keep_damaged(path);
    return FileRead::damaged;
  }
  out = std::move(*parsed);
  return FileRead::read;
}

}  // namespace records
