#include "records/history.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

#include "records/atomic_file.h"
#include "records/store.h"
#include "rules/vocabulary.h"

namespace records {
namespace {

// HALL_CAP records take some tens of kilobytes; far beyond that the file is not a history.
constexpr qint64 HALL_READ_LIMIT = 32 << 20;

QString text_of(std::string_view key) {
  return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

}  // namespace

QJsonObject HallRecord::to_json() const {
  QJsonObject object;
  object.insert(QStringLiteral("at"), QJsonValue(at));
  object.insert(QStringLiteral("result"), text_of(Vocabulary::key(result)));
  object.insert(QStringLiteral("level"), text_of(Vocabulary::key(level)));
  if (n > 0) object.insert(QStringLiteral("n"), n);
  return object;
}

HallRecord hall_record(bool won, const QString& level, qint64 unix_seconds, int n) {
  return {unix_seconds, won ? PlayerResult::win : PlayerResult::loss,
          Vocabulary::level_or_easy(level.toStdString()), n};
}

namespace {

// The running number of an element, 0 when it has none that the game could have written.
int number_of(const QJsonValue& element) {
  const QJsonValue n = element.toObject().value(QStringLiteral("n"));
  if (!n.isDouble()) return 0;
  const double v = n.toDouble();
  if (!(v >= 1 && v <= std::numeric_limits<int>::max()) || v != std::floor(v)) return 0;
  return int(v);
}

}  // namespace

int highest_number(const HallEntries& entries) {
  int highest = 0;
  for (const QJsonValue& e : entries) highest = std::max(highest, number_of(e));
  return highest;
}

void catch_up(Stats& stats, const HallEntries& entries) {
  const int highest = highest_number(entries);
  if (!stats.counted) {
    stats.counted = highest;
    return;
  }
  const int counted = *stats.counted;
  for (const QJsonValue& e : entries) {
    if (number_of(e) <= counted) continue;
    const QJsonObject record = e.toObject();
    const std::optional<PlayerResult> result = Vocabulary::parse<PlayerResult>(
        record.value(QStringLiteral("result")).toString().toStdString());
    if (!result) continue;
    count_result(stats, record.value(QStringLiteral("level")).toString(),
                 *result == PlayerResult::win);
  }
  stats.counted = std::max(counted, highest);
}

std::optional<HallEntries> parse_hall(QByteArrayView text) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toByteArray(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
  return doc.array();
}

QByteArray format_hall(const HallEntries& entries) {
  return QJsonDocument(entries).toJson(QJsonDocument::Compact);
}

HallEntries load_hall(const QString& path) {
  // A damaged history reads as empty: the next match end writes a fresh file.
  HallEntries entries;
  read_or_set_aside(path, HALL_READ_LIMIT, parse_hall, entries);
  return entries;
}

bool save_hall(const QString& path, const HallEntries& entries) {
  return write_file_atomically(path, format_hall(entries));
}

void remember_hall(HallEntries& entries, const HallRecord& record) {
  entries.append(record.to_json());
  const qsizetype excess = entries.size() - HALL_CAP;
  if (excess <= 0) return;
  HallEntries newest;
  for (qsizetype i = excess; i < entries.size(); ++i) newest.append(entries.at(i));
  entries = newest;
}

namespace {

constexpr int DAMAGED_COPIES = 100;

// Where the next damaged copy of `path` goes: the first free name, or else the regular file
// among the copies whose metadata changed longest ago (a rename or a link changes it, so it
// tells when the copy was set aside), ties to the lower number. `taken` tells which.
QString damaged_name(const QString& path, bool& taken) {
  taken = false;
  QString oldest;
  struct timespec oldest_time {};
  for (int n = 1; n <= DAMAGED_COPIES; ++n) {
    const QString aside =
        n == 1 ? path + QStringLiteral(".damaged") : path + QStringLiteral(".damaged-%1").arg(n);
    struct stat info {};
    if (::lstat(QFile::encodeName(aside).constData(), &info) != 0) {
      if (errno == ENOENT) return aside;
      continue;
    }
    if (!S_ISREG(info.st_mode)) continue;
    const struct timespec t = info.st_ctim;
    if (oldest.isEmpty() || t.tv_sec < oldest_time.tv_sec ||
        (t.tv_sec == oldest_time.tv_sec && t.tv_nsec < oldest_time.tv_nsec)) {
      oldest = aside;
      oldest_time = t;
    }
  }
  taken = !oldest.isEmpty();
  return oldest;
}

}  // namespace

QString keep_damaged(const QString& path) {
  bool taken = false;
  const QString aside = damaged_name(path, taken);
  if (aside.isEmpty()) return {};
  // A rename keeps the bytes and the permissions and needs no read access to the file; over a
  // copy that gives way it replaces that copy in one step.
  if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0)
    return {};
  return aside;
}

QString keep_damaged_copy(const QString& path) {
  bool taken = false;
  const QString aside = damaged_name(path, taken);
  if (aside.isEmpty()) {
    errno = EEXIST;
    return {};
  }
  const QByteArray from = QFile::encodeName(path);
  const QByteArray to = QFile::encodeName(aside);
  if (!taken) {
    if (::link(from.constData(), to.constData()) == 0) return aside;
  } else {
    // Linked beside it first and renamed over it, so the copy that gives way is only gone once
    // the new one is there.
    const QByteArray fresh = to + ".new";
    ::unlink(fresh.constData());
    if (::link(from.constData(), fresh.constData()) == 0) {
      if (::rename(fresh.constData(), to.constData()) == 0) return aside;
      ::unlink(fresh.constData());
    }
  }
  const int link_error = errno;
  if (link_error == ENOENT) return {};  // no file left to keep
  // A file system without hard links: a real copy, which QFile keeps private until it has its
  // final permissions.
  if (taken && !QFile::remove(aside)) return {};
  errno = 0;
  if (QFile::copy(path, aside)) return aside;
  if (errno == 0) errno = link_error != 0 ? link_error : EIO;
  return {};
}

}  // namespace records
