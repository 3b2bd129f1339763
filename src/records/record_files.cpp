/*
 * Writes the history and the settings in an order that lets the next start repair a crash between
 * them. save() passes copies of the records to write_records(), either at once or through the
 * writer's queue, where a save that has not started takes over newer records. The result comes
 * back through take_outcome() on the owner's thread, while hall_pending_ and behind_ carry an
 * unwritten history over to the next save on the writing side. load_store() comes first, then
 * load_hall(), and both before any save.
 */
#include "records/record_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <limits>
#include <utility>

#include "records/atomic_file.h"
#include "records/outbox.h"
#include "records/replays.h"

namespace records {
namespace {

// A leftover this recent may be the save of a second window that is still running.
constexpr qint64 LEFTOVER_AGE_SECONDS = 60;

// The temporary name of an atomic save: the file's name, a dot and six letters or digits. Six
// lower-case letters may be a word a person chose ("tarvel.cfg.backup"): those stay.
bool leftover_name(const QString& name, const QString& file) {
  if (name.size() != file.size() + 7 || !name.startsWith(file + QLatin1Char('.'))) return false;
  bool all_lower = true;
  for (qsizetype i = file.size() + 1; i < name.size(); ++i) {
    const QChar c = name[i];
    const bool lower = c >= QLatin1Char('a') && c <= QLatin1Char('z');
    const bool other = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                       (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    if (!lower && !other) return false;
    all_lower = all_lower && lower;
  }
  // A real temporary name that happens to be six lower-case letters is left on disk as well.
  return !all_lower;
}

}  // namespace

RecordFiles::RecordFiles(QString store_path, QString hall_path)
    : store_path_(std::move(store_path)), hall_path_(std::move(hall_path)) {}

// The connection goes first, so that no report reaches take_outcome() during destruction; the
// writer then drains its queue while the members its jobs use still exist.
RecordFiles::~RecordFiles() {
  QObject::disconnect(reports_);
  writer_.reset();
}

void RecordFiles::write_in_background() {
  if (writer_) return;
  writer_ = std::make_unique<FileWriter>();
  // The writer lives on this thread: its reports arrive here queued.
  reports_ = QObject::connect(writer_.get(), &FileWriter::finished, writer_.get(),
                              [this](const QString& key, int error) {
                                // A save of the records runs under the settings path as its key,
                                // though it may write the history too. Reports about other files
                                // on the queue are passed over.
                                if (key == store_path_) take_outcome(error);
                              });
}

Store RecordFiles::load_store() {
  clean_leftovers();
  StoreText text = load_store_text(store_path_);
  unknown_ = std::move(text.unknown);
  window_ = text.store.window;
  // This flag and the next belong to the writing thread once saves are queued, so they must be set
  // before the first one.
  keep_copy_ = text.damaged;
  counted_on_disk_ = text.store.stats.counted.has_value();
  return text.store;
}

HallEntries RecordFiles::load_hall(Stats& stats) {
  // Qualified, because the member of the same name hides the free function.
  HallEntries hall = records::load_hall(hall_path_);
  catch_up(stats, hall);
  // The counters now agree with the file just read, so the next save need not write the history
  // unless a match is added.
  hall_pending_ = false;
  behind_.reset();
  return hall;
}

bool RecordFiles::save(const Store& store, const HallEntries& hall) {
  Store written = store;
  written.window = window_;
  // Taken and cleared together: the next recorded match must start from a fresh set of counters.
  std::optional<Stats> added = std::exchange(added_, std::nullopt);
  if (!writer_) {
    const int error = write_records(written, hall, added);
    failure_ = error == 0 ? QString() : save_failure_reason(error);
    return error == 0;
  }
  if (pending_) {
    std::lock_guard lock(pending_->mutex);
    if (!pending_->started) {
      pending_->store = std::move(written);
      pending_->hall = hall;
      // The earliest counters win. If the disk holds 4 matches, the waiting save carries 4; match
      // 6 joining it brings 5, but match 5 is not on disk yet, so 4 stays. awaiting_ is not
      // raised, as the joined job reports once.
      if (!pending_->behind) pending_->behind = added;
      return true;
    }
  }
  pending_ = std::make_shared<Pending>();
  pending_->store = std::move(written);
  pending_->hall = hall;
  pending_->behind = added;
  ++awaiting_;
  writer_->run(store_path_, [this, pending = pending_] {
    Store s;
    HallEntries h;
    std::optional<Stats> b;
    {
      std::lock_guard lock(pending->mutex);
      // From here a newer save must queue a job of its own, as this one moves its records out. The
      // lock covers only the move, so the game's thread never waits on it for the disk.
      pending->started = true;
      s = std::move(pending->store);
      h = std::move(pending->hall);
      b = std::move(pending->behind);
    }
    return write_records(s, h, b);
  });
  return true;
}

// Say the settings count 4 matches and the history gains the fifth. A crash after write_hall()
// leaves 5 records beside a counter of 4, and load_hall() counts the missing one in. The other
// order would leave a counted match without its record.
int RecordFiles::write_records(const Store& store, const HallEntries& hall,
                               const std::optional<Stats>& added) {
  if (added) {
    // After a failed history write behind_ still describes the file; newer counters would include
    // matches the file lacks.
    if (!hall_pending_) behind_ = *added;
    hall_pending_ = true;
  }
  int error = 0;
  if (hall_pending_) {
    Store behind = store;
    behind.stats = behind_.value_or(store.stats);
    // A numbered record in the history means nothing to a settings file without `counted`.
    const bool first = !counted_on_disk_;
    if (first) error = write_store(behind);
    if (error == 0) error = write_hall(hall);
    if (error != 0) {
      // The settings and the profile still reach the disk, with the counters of the history
      // that is there.
      if (!first) write_store(behind);
      // hall_pending_ stays set, so the next save tries the history again even if no match is
      // added.
      return error;
    }
    hall_pending_ = false;
    behind_.reset();
  }
  return write_store(store);
}

void RecordFiles::take_outcome(int error) {
  if (awaiting_ > 0) --awaiting_;
  // Set before on_outcome runs, so that the callback can read the new failure().
  failure_ = error == 0 ? QString() : save_failure_reason(error);
  if (on_outcome) on_outcome();
}

bool RecordFiles::record_match(const Config& config, Stats& stats, const Profile& player,
                               HallEntries& hall, bool won, qint64 unix_seconds,
                               const QString& level) {
  if (!stats.counted) stats.counted = highest_number(hall);
  // Taken after `counted` is filled in and before this match is counted: with 4 matches so far it
  // holds 4, while the new record gets number 5.
  if (!added_) added_ = stats;
  // At the largest int the number stays put, since adding one would overflow.
  const int n =
      *stats.counted < std::numeric_limits<int>::max() ? *stats.counted + 1 : *stats.counted;
  const QString& counted = level.isEmpty() ? config.level : level;
  remember_hall(hall, hall_record(won, counted, unix_seconds, n));
  count_result(stats, counted, won);
  stats.counted = n;
  return save({config, stats, player}, hall);
}

void RecordFiles::write_file(const QString& path, QByteArray bytes) {
  if (writer_) {
    writer_->write(path, std::move(bytes));
    return;
  }
  write_file_atomically(path, bytes);
}

void RecordFiles::remove_file(const QString& path, bool once_saved) {
  if (writer_) {
    // The save may still be waiting, so failure_ cannot decide here; the writer is given the key
    // of the save this removal depends on.
    writer_->remove(path, once_saved ? store_path_ : QString());
    return;
  }
  if (once_saved && !failure_.isEmpty()) return;
  QFile::remove(path);
}

QString RecordFiles::replays_path() const {
  return hall_path_.isEmpty() ? QString() : QFileInfo(hall_path_).dir().filePath(REPLAYS_FILE);
}

const QJsonArray& RecordFiles::replays() {
  if (!replays_) replays_ = load_replays(replays_path());
  return *replays_;
}

void RecordFiles::keep_replay(const QJsonObject& entry) {
  // Fills replays_ if nothing has read it yet; it is dereferenced just below.
  replays();
  remember_replay(*replays_, entry);
  const QString path = replays_path();
  if (!path.isEmpty()) write_file(path, format_replays(*replays_));
}

QString RecordFiles::failure_line() const {
  if (failure_.isEmpty()) return {};
  return QStringLiteral("Не удалось сохранить результаты: %1").arg(failure_);
}

int RecordFiles::write_store(const Store& store) {
  WriteOptions options;
  options.owner_only = true;
  options.before_commit = [this](QFileDevice& temporary) {
    // The new file is complete; only now may the damaged original get its second name, and
    // only once.
    if (keep_copy_) {
      // Returning false abandons the write, so the damaged original is not replaced without a
      // copy. ENOENT means there is no original left to keep.
      if (keep_damaged_copy(store_path_).isEmpty() && errno != ENOENT) return false;
      keep_copy_ = false;
    }
    return !before_commit || before_commit(store_path_, temporary);
  };
  int error = 0;
  if (!write_file_atomically(store_path_, format_store(store, unknown_), options, &error))
    return error;
  // Changed only after a successful write, because write_records() relies on it to decide whether
  // the settings must go before the history.
  counted_on_disk_ = store.stats.counted.has_value();
  return 0;
}

int RecordFiles::write_hall(const HallEntries& hall) {
  WriteOptions options;
  if (before_commit)
    options.before_commit = [this](QFileDevice& temporary) {
      return before_commit(hall_path_, temporary);
    };
  int error = 0;
  return write_file_atomically(hall_path_, format_hall(hall), options, &error) ? 0 : error;
}

void RecordFiles::clean_leftovers() const {
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  // The queue of unsent reports lives beside the settings and is written the same way.
  const QString outbox =
      store_path_.isEmpty() ? QString() : QFileInfo(store_path_).dir().filePath(OUTBOX_FILE);
  for (const QString& path : {store_path_, hall_path_, outbox}) {
    if (path.isEmpty()) continue;
    const QFileInfo target(path);
    const QString file = target.fileName();
    const QDir dir = target.dir();
    for (const QString& name :
         dir.entryList({file + QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System)) {
      if (!leftover_name(name, file)) continue;
      const QByteArray native = QFile::encodeName(dir.filePath(name));
      // An age of 59 seconds keeps the file and 60 lets it go; a modification time in the future
      // gives a negative age and keeps it.
      struct stat info {};
      // Only the player's own plain files, untouched for a while; never what a link points to.
      if (::lstat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
          info.st_uid != ::geteuid() || now - info.st_mtim.tv_sec < LEFTOVER_AGE_SECONDS)
        continue;
      ::unlink(native.constData());
    }
  }
}

// Zero would fall to the general text as well, so callers test for success first.
QString save_failure_reason(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return QStringLiteral("нет места на диске");
    case EROFS:
      return QStringLiteral("диск только для чтения");
    case EACCES:
    case EPERM:
      return QStringLiteral("нет прав на запись");
    case ENOTDIR:
    case ENOENT:
      return QStringLiteral("нет папки для файлов игры");
    case EISDIR:
      return QStringLiteral("на месте файла папка");
    case EIO:
      return QStringLiteral("ошибка диска");
    default:
      return QStringLiteral("ошибка записи");
  }
}

}  // namespace records
